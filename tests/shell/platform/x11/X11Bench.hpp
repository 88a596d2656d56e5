// The X11 desktop the typing tests run on (Xvfb + openbox, US or French map):
// the real synthesizer, a Qt field that has the focus (and an xterm on
// demand), the keyboard map, keys and modifiers read through Xlib, and the
// user's keys and clicks through XTest.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "../TypistContract.hpp"

typedef struct _XDisplay Display;

namespace glypher::shell {
class X11KeystrokeSynthesizer;
}

namespace glypher::shell::test {

class X11Bench final : public TypistBench {
public:
    // With `terminal`, an xterm is a receiver too.
    explicit X11Bench(bool terminal = false);
    ~X11Bench() override;

    void Start() override;
    KeystrokeSynthesizer& Typist() override;
    QList<QByteArray> ReceiverNames() const override;
    bool HasReceiver(const QByteArray& name) const override;
    Receiver& ReceiverNamed(const QByteArray& name) override;
    void Focus(Receiver& receiver) override;
    QByteArray KeyboardState() override;
    void NewlineInto(Receiver& receiver) override;
    void UserTypesAsBefore(Receiver& receiver) override;
    void Settle() override;
    void WaitTypingUnderWay(const QString& text) override;
    QList<FocusMove> FocusMoves() const override;
    Receiver& TakeFocus(const QByteArray& to) override;
    int KeysAfterFocusMove() const override { return 0; }
    int KeysLostInFocusMove() const override { return 0; }
    QString LongText() const override;
    QByteArray StopReceiver() const override { return "qt"; }
    bool ReportsAStop() const override { return false; }

    X11KeystrokeSynthesizer& Synthesizer();
    Display* XDisplay() const { return display_; }
    Receiver& Field() { return *field_; }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    // Starts another Qt field, which takes the focus once shown.
    std::unique_ptr<Receiver> StartField(const QByteArray& name);
    // The user's Enter (XTest) into the window that has the focus.
    void PressUsersEnter();
    WId FocusedWindow() const;

private:
    void StartTerminal();

    bool terminal_;
    QTemporaryDir dir_;
    Display* display_ = nullptr;
    std::unique_ptr<X11KeystrokeSynthesizer> synthesizer_;
    std::unique_ptr<Receiver> field_;
    std::unique_ptr<Receiver> xterm_;
    std::unique_ptr<Receiver> other_; // the window that took the focus
    QByteArray mapSettled_;
};

// The map's layout as setxkbmap tells it, and another one loaded.
QByteArray CurrentLayout();
bool SetLayout(const QByteArray& layout);

} // namespace glypher::shell::test
