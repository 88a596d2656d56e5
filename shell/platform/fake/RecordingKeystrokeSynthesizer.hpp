// A keystroke synthesizer for tests: records what it is asked to type, in
// order ("\n" stands for Enter), and reports idle on the next event-loop turn.
#pragma once

#include <QStringList>
#include <QTimer>

#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell {

class RecordingKeystrokeSynthesizer final : public KeystrokeSynthesizer {
public:
    QString UnavailableReason() override { return unavailableReason; }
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

    void SetIdleHandler(std::function<void(const QString&)> handler) override { idle = std::move(handler); }

    QString Joined() const { return typed.join(QString()); }

    QStringList typed;
    QString unavailableReason;
    bool focusOutside = true;
    bool refuseText = false;

private:
    void ScheduleIdle()
    {
        QTimer::singleShot(0, [this] {
            if (idle)
                idle(QString());
        });
    }

    std::function<void(const QString&)> idle;
};

} // namespace glypher::shell
