// What every typist must show, whatever its desktop: each text arrives
// exactly, with its Enter, pass after pass; a refused text is left out whole
// and the next one still comes, alone on its line; a move of the focus stops
// the typing without Enter; a stop mid-typing leaves the keyboard as it was
// found; each run ends with an idle report that says how it went.
// The contract is run against one desktop through its bench: the typist, the
// windows it types into, and how the user acts there.
#pragma once

#include <QObject>
#include <QStringList>

#include "IdleWatch.hpp"
#include "Receiver.hpp"
#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell::test {

// The layout the test desktop was started with (GLYPHER_TEST_LAYOUT): us or fr.
QByteArray Layout();

// A focus move the contract makes mid-typing: a text typed into `from`, and
// the window that then takes the focus.
struct FocusMove {
    QByteArray label;
    QString text;
    QByteArray from;
    QByteArray to;
};

class TypistBench {
public:
    virtual ~TypistBench() = default;

    // Called once, before any case: the typist up, the receivers started
    // (QVERIFY and the like inside).
    virtual void Start() = 0;
    virtual KeystrokeSynthesizer& Typist() = 0;
    // The windows every text is typed into.
    virtual QList<QByteArray> ReceiverNames() const = 0;
    virtual Receiver& ReceiverNamed(const QByteArray& name) = 0;
    // The user clicks the window: it has the focus when this returns.
    virtual void Focus(Receiver& receiver) = 0;
    virtual bool HasReceiver(const QByteArray& name) const = 0;
    // Why this window cannot take this text whoever types it, or nothing.
    virtual QByteArray CannotTake(const QByteArray& receiver, const QString& text) const;
    // Waits until typing queued before has ended on the desktop too.
    virtual void Settle() {}

    // The keyboard as the user has it now (keymap, keys held, modifiers),
    // as comparable bytes: the same before and after any typing.
    virtual QByteArray KeyboardState() = 0;
    // After each text arrived, what this desktop's typist must also have put
    // back (the clipboard, when it pastes), and that the window is still up.
    virtual void CheckAfterText(Receiver& receiver);
    // The same once a stop mid-typing is done: what is put back may come a
    // moment later.
    virtual void CheckAfterStop(Receiver& receiver) { CheckAfterText(receiver); }
    // The user's own Enter into the window, which then has the focus.
    virtual void NewlineInto(Receiver& receiver) = 0;
    // The user's own keys into the window still type what they typed before.
    virtual void UserTypesAsBefore(Receiver& receiver) = 0;

    // Control characters a typist refuses, beyond those every one refuses.
    virtual QStringList MoreRefusedTexts() const { return {}; }

    // Typing a long text: waits until its first keys are visibly out.
    virtual void WaitTypingUnderWay(const QString& text) = 0;
    // The moves of the focus to make mid-typing.
    virtual QList<FocusMove> FocusMoves() const = 0;
    // Another window takes the focus; returns it.
    virtual Receiver& TakeFocus(const QByteArray& to) = 0;
    // The window typed into stops reading before the text goes out, and reads
    // again once the focus has moved: where a text goes out whole at once (a
    // paste), the move then comes while it is under way.
    virtual void HoldReceiver(Receiver&) {}
    virtual void ReleaseReceiver(Receiver&) {}
    // How many keys may reach the window that took the focus before the
    // typist sees it move; how many of those told as typed may reach neither
    // window (handed on while the focus was between the two), or -1 when the
    // desktop may drop any number.
    virtual int KeysAfterFocusMove() const = 0;
    virtual int KeysLostInFocusMove() const = 0;
    // The text stopped mid-typing, and the window it goes to.
    virtual QString LongText() const = 0;
    virtual QByteArray StopReceiver() const = 0;
    // Whether the typist tells the run it stopped in an idle report (the X11
    // one says nothing after a stop: the tool is going away).
    virtual bool ReportsAStop() const { return true; }

    // What this typist cannot show at all (a fake that types at once has
    // nothing under way to stop), and why; empty when it shows it.
    virtual QByteArray CannotShowFocusMoves() const { return {}; }
    virtual QByteArray CannotShowStopMidTyping() const { return {}; }
    // Refusing is the fake's own choice: it refuses what it is told to.
    virtual void SetRefusing(bool) {}
    // Whether the user's keys are tried after every text (UserTypesAsBefore),
    // not only after the one off the layout.
    virtual bool UserKeysAfterEveryText() const { return false; }
};

// Types " " + text, then Enter, into the window that has the focus, and
// shows that it went as every typist must: one report without a problem,
// the line exact, the keyboard as before, the bench's own checks after a
// text (and the user's keys, unless `userKeys` is false: under the user's
// Caps Lock they type capitals).
void TypeAndCompare(TypistBench& bench, IdleWatch& idle, Receiver& receiver, const QString& text, bool userKeys = true);

class TypistContract : public QObject {
    Q_OBJECT

public:
    explicit TypistContract(TypistBench& bench) : bench_(bench) {}

private slots:
    void initTestCase();
    void typesEveryTextExactlyWithItsEnter_data();
    void typesEveryTextExactlyWithItsEnter();
    void passesQueuedTogetherArriveInOrderEachWithItsEnter();
    void refusedTextIsLeftOutWholeAndTheNextStillComes_data();
    void refusedTextIsLeftOutWholeAndTheNextStillComes();
    void movedFocusStopsTypingWithoutEnter_data();
    void movedFocusStopsTypingWithoutEnter();
    void stopAndRestoreMidTypingLeavesTheKeyboardAsFound();

private:
    TypistBench& bench_;
    IdleWatch idle_;
};

} // namespace glypher::shell::test
