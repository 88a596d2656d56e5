// Types text into whichever window holds the keyboard focus, every character
// as itself (no key notation), and presses Enter. Work is queued and done
// without blocking the caller's event loop; does not move the focus itself.
// Problems are reported as values; the windows put them into words.
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

namespace glypher::shell {

// Whether keys can be synthesised on this desktop, and if not, why not (now
// or from now on).
enum class TypingAvailability {
    Available,
    NoDisplay,
    NoSyntheticKeys, // the server refuses synthetic key events
    NoKeyboardExtension, // no XKB: the map cannot be read
    UnsupportedSession, // a desktop with no way to type for us
    // Desktops that lend their keyboard through a remote-desktop session.
    NoRemoteDesktop, // no portal or compositor service offers one
    ConsentRefused, // the user turned the session down: nothing typed from now on
};

// How one run of queued work ended.
enum class TypingEnd {
    Completed,
    NoDisplay, // the display could not be reached for this run: nothing typed
    ModifierHeld, // a Shift, Ctrl or Alt key stayed down: nothing typed
    KeymapUnreadable, // nothing typed
    NoKeyForCharacter, // a text was left out whole, and its Enter; the rest went
    KeymapNotAdapted, // the text is incomplete
    KeymapNotRestored,
    Interrupted, // stopped from our side (the window closed): text incomplete
    FocusMoved, // the focus left the window that had it: stopped, no Enter
    KeymapChangedMeanwhile, // someone else changed the keyboard map: stopped, no Enter
    TurnNotGiven, // another typist on this display kept typing: nothing typed
    // Desktops that lend their keyboard through a remote-desktop session.
    NoRemoteDesktop, // no portal or compositor service offers one: nothing typed
    ConsentRefused, // the user turned the session down: nothing typed, now or later
    RemoteDesktopFailed, // the session could not be opened or went away: text incomplete
    PasteNotTaken, // the window did not take a pasted piece: stopped, no Enter
    ConsentUnanswered, // the desktop asked the user, who did not answer in time: nothing typed
    // Windows.
    ElevatedWindow, // the window is of a program run as administrator, which takes no injected keys: stopped, no Enter
};

// What a run that ended so says of the desktop from then on: it cannot type
// when the run found no display, no lent keyboard, or a refusal; any other
// end leaves it available.
constexpr TypingAvailability AvailabilityAfter(TypingEnd end)
{
    switch (end) {
    case TypingEnd::NoDisplay:
        return TypingAvailability::NoDisplay;
    case TypingEnd::NoRemoteDesktop:
        return TypingAvailability::NoRemoteDesktop;
    case TypingEnd::ConsentRefused:
        return TypingAvailability::ConsentRefused;
    default:
        return TypingAvailability::Available;
    }
}

// What one run of queued work did, once it has been worked off.
struct TypingReport {
    TypingEnd problem = TypingEnd::Completed;
    // Characters of the queued texts (Enter not counted) that went out, and
    // how many were queued; equal when nothing was cut off.
    long long typedCharacters = 0;
    long long queuedCharacters = 0;
};

class KeystrokeSynthesizer {
public:
    virtual ~KeystrokeSynthesizer() = default;

    // Available when keys can be synthesised on this desktop; otherwise why not.
    virtual TypingAvailability Availability() = 0;

    // True when the keyboard focus is in none of these windows nor any window
    // inside them (their frames included), so typing cannot reach them.
    virtual bool FocusIsOutside(const QList<WId>& ownWindows) = 0;

    // Queue the text, typed character by character. Returns false when it was
    // refused as a whole (nothing of it will be typed); later jobs still run,
    // so the caller leaves out the Enter meant for it. A text accepted here
    // but left out whole later (no key could be found for it) takes the Enter
    // queued next with it.
    virtual bool TypeText(const QString& text) = 0;
    // Queue one press and release of the Enter key.
    virtual bool PressEnter() = 0;

    // Called on the caller's thread each time the queue has been worked off.
    virtual void SetIdleHandler(std::function<void(const TypingReport& report)> handler) = 0;

    // Drops what is queued, stops after the key being typed, releases every
    // key and puts the keyboard back as it was found; returns when that is
    // done (a bounded wait). Used when the tool goes away mid-typing.
    virtual void StopAndRestore() = 0;

    // A typist that pastes may hold the clipboard itself afterwards, with the
    // text that was there before (the result): that text, while no other
    // program has copied since. It goes with this process unless kept.
    virtual std::optional<QString> HeldClipboardText() { return std::nullopt; }
};

} // namespace glypher::shell
