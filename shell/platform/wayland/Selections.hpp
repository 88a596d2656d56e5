// Where the typist puts a run of text to be pasted: the clipboard and the
// primary selection at once, so that Shift+Insert pastes it in Qt and GTK
// fields (clipboard) as in foot and xterm (primary). Counts the times a
// program fetched the text, so the typist knows a paste happened. Thread-safe:
// the typing thread offers and waits; the texts are served elsewhere.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace glypher::shell::wayland {

class Selections {
public:
    virtual ~Selections() = default;
    // Both selections hold the text (as far as the compositor has said) on true.
    virtual bool Offer(const QString& text, std::chrono::milliseconds within) = 0;
    // How many times an offered text was handed out so far.
    virtual long Served() = 0;
    virtual bool WaitServed(long servedBefore, std::chrono::milliseconds within) = 0;
    // Puts this text on both selections and keeps serving it: what the
    // clipboard held before the first offer (the tool's result).
    virtual bool Restore(const QString& text, std::chrono::milliseconds within) = 0;
    // The text put back last, while the clipboard still holds it (no other
    // program copied since); none when that is not known here.
    virtual std::optional<QString> HeldText() = 0;

    // Whether a fetch of the offered text can be held, unanswered, until the
    // typist has looked at the focus (AnswerHeldFetches): then the text goes
    // only to the window it was meant for. Not where another program serves
    // the selections (Qt, and mutter's copy of them).
    virtual bool CanHoldFetches() const { return false; }
    // From now until the next offer, fetches of the offered text wait for an
    // answer. Those before (a clipboard manager's copy, as the text is set)
    // are served at once.
    virtual void HoldFetches() {}
    // True once a fetch of the offered text waits for its answer.
    virtual bool WaitHeldFetch(std::chrono::milliseconds) { return false; }
    // The fetches held so far, and those of the same offer after them, get
    // the text (serve) or nothing at all.
    virtual void AnswerHeldFetches(bool) {}
};

// How long a paste may take: after the offer, a pause before the paste key;
// after the key, how long the focused program may take to fetch the text, and
// a pause after it did, for programs that insert the text later than they
// read it.
struct PasteTimings {
    std::chrono::milliseconds offerWait {2000};
    std::chrono::milliseconds selectionSettle {5};
    std::chrono::milliseconds pasteServed {1500};
    std::chrono::milliseconds pasteSettle {20};
};

enum class PasteOutcome {
    Pasted,
    Failed, // the offer or the key failed: the run may not have arrived
    NotFetched, // no program fetched the run in time
    Refused, // a fetch came while the focus was elsewhere: it got nothing
};

// What the typist does for a paste: send the paste key; where set, answer
// whether the window meant still has the focus (asked when a fetch comes);
// where set, a flag that cuts the waits short (a stop).
struct PasteSteps {
    std::function<bool()> pressPasteKey;
    std::function<bool()> focusStayed;
    const std::atomic<bool>* abort = nullptr;
};

// Offers the run on both selections, sends the paste key (Shift+Insert), and
// waits for the focused program to fetch it. With `focusStayed`, where the
// selections can hold a fetch, the run goes only to a fetch made while it
// answers true. Does not put the clipboard back (Restore, once the text's
// pastes are done).
PasteOutcome PasteRun(Selections& selections, const QString& run, const PasteTimings& timings,
                      const PasteSteps& steps);

// What goes back on the clipboard after a text's pastes (on the GUI thread,
// as the text is queued): the text put back last if nothing replaced it
// since, otherwise what the clipboard shows this process (the tool's result).
QString ClipboardToRestore(Selections& selections);

// Through the compositor's data-control extension (KDE Plasma, wlroots): a
// connection and a thread of its own, which go on serving the restored text.
// Null when the compositor has none.
std::unique_ptr<Selections> OpenDataControlSelections();

} // namespace glypher::shell::wayland
