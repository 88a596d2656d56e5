// The headless KWin (with the desktop portal) or mutter the remote-desktop
// typing tests run on (tests/sessions), under the layout it was started
// with: the typist as the tool has it (whatever the desktop offers), the
// tool's window (an X11 client on XWayland, as the tool is), the clipboard
// as the tool leaves it, and receiving programs: native Wayland windows (a
// Qt field, foot, a GTK dialog's field, a VTE terminal) and X windows
// through XWayland (a Qt field, xterm). Windows are clicked through the
// session tool (tests/sessions/session-tool.sh), as the user would.
#pragma once

#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <vector>

#include "../TypistContract.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"

namespace glypher::shell::test {

bool OnMutter();

class RemoteDesktopBench final : public TypistBench {
public:
    RemoteDesktopBench();
    ~RemoteDesktopBench() override;

    // The typist and the tool's window (not shown yet).
    void Open();
    // The tool's window shown, its result copied, the receivers started.
    void StartReceivers();
    // A new typist, as the tool started again would have.
    void NewTypist();

    void Start() override;
    KeystrokeSynthesizer& Typist() override { return *typist_; }
    void Settle() override;
    QList<QByteArray> ReceiverNames() const override;
    bool HasReceiver(const QByteArray& name) const override;
    Receiver& ReceiverNamed(const QByteArray& name) override;
    void Focus(Receiver& receiver) override;
    QByteArray KeyboardState() override;
    void CheckAfterText(Receiver& receiver) override;
    void CheckAfterStop(Receiver& receiver) override;
    void NewlineInto(Receiver& receiver) override;
    void UserTypesAsBefore(Receiver& receiver) override;
    QStringList MoreRefusedTexts() const override { return {QStringLiteral(" a\tb")}; }
    void WaitTypingUnderWay(const QString&) override;
    QList<FocusMove> FocusMoves() const override;
    Receiver& TakeFocus(const QByteArray& to) override;
    int KeysAfterFocusMove() const override { return 999; }
    // mutter now and then drops the key that goes as the focus changes
    // hands; KWin, a key handed on while its focus was between two windows
    // (one of 20,000 in a run of many).
    int KeysLostInFocusMove() const override { return OnMutter() ? -1 : 2; }
    QString LongText() const override;
    QByteArray StopReceiver() const override { return "foot"; }

    remotedesktop::RemoteDesktopKeystrokeSynthesizer& RemoteTypist() { return *typist_; }
    QWidget& ToolWindow() { return *tool_; }
    QString ClipboardText() const { return clipboardText_; }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }
    void Focus(const QString& title);
    QString FocusedTitle();
    QString ClipboardSeenByWaylandClients();
    bool ToolListed();
    void BringToolBack();

private:
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> tool_;
    std::unique_ptr<remotedesktop::RemoteDesktopKeystrokeSynthesizer> typist_;
    std::vector<std::unique_ptr<Receiver>> receivers_;
    const QString clipboardText_ = QStringLiteral("le résultat ><((((°> du presse-papiers");
};

} // namespace glypher::shell::test
