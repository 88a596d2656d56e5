// The contract run against the recording fake the window tests type with: no
// desktop, the "window" is what the fake recorded ("\n" for Enter). It types
// at once and has no focus of its own, so it shows neither a stop nor a move
// of the focus mid-typing; it refuses a text when told to.
#pragma once

#include "../TypistContract.hpp"
#include "platform/fake/RecordingKeystrokeSynthesizer.hpp"

namespace glypher::shell::test {

class RecordingBench final : public TypistBench {
public:
    void Start() override {}
    KeystrokeSynthesizer& Typist() override { return typist_; }
    QList<QByteArray> ReceiverNames() const override { return {"recorded"}; }
    bool HasReceiver(const QByteArray& name) const override { return name == "recorded"; }
    Receiver& ReceiverNamed(const QByteArray&) override { return recorded_; }
    void Focus(Receiver&) override {}
    // Nothing but its own stops changes what the fake holds.
    QByteArray KeyboardState() override { return "stops " + QByteArray::number(typist_.stops); }
    void NewlineInto(Receiver&) override { typist_.typed.append(QStringLiteral("\n")); }
    void UserTypesAsBefore(Receiver&) override {}
    QStringList MoreRefusedTexts() const override { return {QStringLiteral(" a\tb")}; }
    void WaitTypingUnderWay(const QString&) override {}
    QList<FocusMove> FocusMoves() const override { return {}; }
    Receiver& TakeFocus(const QByteArray&) override { return recorded_; }
    int KeysAfterFocusMove() const override { return 0; }
    int KeysLostInFocusMove() const override { return 0; }
    QString LongText() const override { return {}; }
    QByteArray StopReceiver() const override { return "recorded"; }
    QByteArray CannotShowFocusMoves() const override { return "the recording fake has no focus to lose"; }
    QByteArray CannotShowStopMidTyping() const override { return "the recording fake types at once: nothing is under way to stop"; }
    void SetRefusing(bool refusing) override { typist_.refuseText = refusing; }

private:
    RecordingKeystrokeSynthesizer typist_;
    Receiver recorded_ {"recorded", [this] {
                            QList<QByteArray> lines = typist_.Joined().toUtf8().split('\n');
                            lines.removeLast(); // after the last Enter
                            return lines;
                        }};
};

} // namespace glypher::shell::test
