// Where the typist puts a run of text to be pasted: the clipboard and the
// primary selection at once, so that Shift+Insert pastes it in Qt and GTK
// fields (clipboard) as in foot and xterm (primary). Counts the times a
// program fetched the text, so the typist knows a paste happened. Thread-safe:
// the typing thread offers and waits; the texts are served elsewhere.
#pragma once

#include <QString>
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

// Offers the run on both selections, sends the paste key (Shift+Insert) with
// `pressPasteKey`, and waits for the focused program to fetch it. False when
// the offer, the key or the fetch failed: the run may not have arrived.
// Does not put the clipboard back (Restore, once the text's pastes are done).
bool PasteRun(Selections& selections, const QString& run, const PasteTimings& timings,
              const std::function<bool()>& pressPasteKey);

// What goes back on the clipboard after a text's pastes (on the GUI thread,
// as the text is queued): the text put back last if nothing replaced it
// since, otherwise what the clipboard shows this process (the tool's result).
QString ClipboardToRestore(Selections& selections);

// Through the compositor's data-control extension (KDE Plasma, wlroots): a
// connection and a thread of its own, which go on serving the restored text.
// Null when the compositor has none.
std::unique_ptr<Selections> OpenDataControlSelections();

} // namespace glypher::shell::wayland
