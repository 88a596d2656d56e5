// The headless sway the Wayland typing tests run on (tests/sessions), under
// the layout it was started with: the real Wayland typist, the user's
// keyboard (a virtual keyboard with that layout: the seat's keymap), the
// tool's window (an X11 client on XWayland, as the tool is), and receiving
// programs: native Wayland windows (a Qt field, foot, a GTK 3 field,
// Chromium's field) and XWayland windows (a Qt field, xterm). Windows are
// focused through the compositor's toplevel list, as a click would.
#pragma once

#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <vector>

#include "../TypistContract.hpp"
#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandConnection.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"

namespace glypher::shell::test {

// What Q, W, E type under the layout: the user's keys after our typing.
QByteArray QweUnderLayout();
// The seat's keymap as any client gets it now, ours or not.
QByteArray SeatKeymap();
// Whether the seat has a keymap of the typist's own.
bool TypingUnderWay();

class WaylandBench final : public TypistBench {
public:
    WaylandBench();
    ~WaylandBench() override;

    // The typist, the user's keyboard, the tool's window (not shown yet).
    void Open();
    // The receivers, each given the focus once, then the tool's window shown.
    void StartReceivers();

    void Start() override;
    KeystrokeSynthesizer& Typist() override { return *typist_; }
    QList<QByteArray> ReceiverNames() const override;
    bool HasReceiver(const QByteArray& name) const override;
    Receiver& ReceiverNamed(const QByteArray& name) override;
    void Focus(Receiver& receiver) override { Focus(receiver.Title()); }
    void Settle() override;
    QByteArray KeyboardState() override { return SeatKeymap(); }
    void CheckAfterText(Receiver& receiver) override;
    bool UserKeysAfterEveryText() const override { return true; }
    void NewlineInto(Receiver& receiver) override;
    void UserTypesAsBefore(Receiver& receiver) override;
    QStringList MoreRefusedTexts() const override { return {QStringLiteral(" a\tb"), QStringLiteral(" \u0085")}; }
    void WaitTypingUnderWay(const QString& text) override;
    QList<FocusMove> FocusMoves() const override;
    Receiver& TakeFocus(const QByteArray& to) override;
    // A native window's text is pasted, and handed only to a fetch made
    // while the window still has the focus.
    void HoldReceiver(Receiver& receiver) override;
    void ReleaseReceiver(Receiver& receiver) override;
    int KeysAfterFocusMove() const override { return 0; }
    int KeysLostInFocusMove() const override { return -1; }
    QString LongText() const override { return QString(3000, QLatin1Char('y')); }
    // The window a stop cuts typing short in: keys go out one by one only
    // where the text is not pasted whole (GTK 3 fetches no paste on sway).
    QByteArray StopReceiver() const override { return "gtk3"; }

    wayland::WaylandKeystrokeSynthesizer& WaylandTypist() { return *typist_; }
    const std::shared_ptr<wayland::ToplevelWatch>& Watch() const { return watch_; }
    QWidget& Tool() { return *tool_; }
    void Focus(const QString& title);
    QString ActiveTitle();
    QString ShownTitle(const QString& title); // of the window whose title is `title`'s
    // Keys of the user's keyboard, by evdev code ("16 17 18 28"); done when this returns.
    void UserKeys(const QByteArray& codes);
    // How much the clipboard manager started with Start() has copied.
    qsizetype ClipboardHistorySize() const;
    // A file of the receivers' own (the GTK 3 field's key log: "gtk3.txt.keys").
    QString ReceiverFile(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> tool_;
    std::unique_ptr<wayland::WaylandConnection> view_; // the test's own look at the toplevels
    std::shared_ptr<wayland::ToplevelWatch> watch_;
    std::unique_ptr<wayland::WaylandKeystrokeSynthesizer> typist_;
    QProcess userKeyboard_;
    QProcess clipboardManager_; // with Start() only
    std::vector<std::unique_ptr<Receiver>> receivers_;
};

} // namespace glypher::shell::test
