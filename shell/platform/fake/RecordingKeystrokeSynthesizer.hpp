// A keystroke synthesizer for tests: records what it is asked to type, in
// order ("\n" stands for Enter), and reports idle on the next event-loop turn.
#pragma once

#include <QStringList>
#include <QTimer>

#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell {

class RecordingKeystrokeSynthesizer final : public KeystrokeSynthesizer {
public:
    TypingAvailability Availability() override { return unavailable; }
    bool FocusIsOutside(const QList<WId>&) override { return focusOutside; }

    bool TypeText(const QString& text) override
    {
        if (refuseText)
            return false;
        typed.append(text);
        ScheduleIdle();
        return true;
    }

    bool PressEnter() override
    {
        typed.append(QStringLiteral("\n"));
        ScheduleIdle();
        return true;
    }

    void SetIdleHandler(std::function<void(const TypingReport&)> handler) override { idle = std::move(handler); }
    void StopAndRestore() override { ++stops; }

    QString Joined() const { return typed.join(QString()); }

    QStringList typed;
    TypingAvailability unavailable = TypingAvailability::Available;
    // What the next idle report says.
    TypingReport nextReport;
    bool focusOutside = true;
    bool refuseText = false;
    int stops = 0;

private:
    void ScheduleIdle()
    {
        QTimer::singleShot(0, [this] {
            if (idle)
                idle(nextReport);
        });
    }

    std::function<void(const TypingReport&)> idle;
};

} // namespace glypher::shell
