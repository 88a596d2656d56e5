// The runs of a text that the layout cannot type, pasted one after another:
// each is offered on the clipboard and the primary selection, the paste key
// goes, and typing goes on once the focused program has asked for the text.
// Afterwards the clipboard holds again what it held before the first paste
// (the tool's result). It chooses no run, follows no focus and sends no key
// but the paste key it is given.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace glypher::shell::remotedesktop {

class Selections;

// GLYPHER_TYPIST_TRACE=1: what each paste and focus check waited for, on stderr (for measuring).
bool TypistTrace();

struct PasteTiming {
    // How long the compositor may take to take an offered run, and a pause
    // before the paste key goes.
    std::chrono::milliseconds offerWait {2000};
    std::chrono::milliseconds selectionSettle {5};
    // After the paste key: how long the focused program may take to ask for
    // the text, and a pause after it did, for programs that insert the text
    // later than they read it.
    std::chrono::milliseconds pasteServed {1500};
    std::chrono::milliseconds pasteSettle {20};
};

class PastedRuns {
public:
    // `pressPasteKey` sends the paste key; false when it could not.
    PastedRuns(Selections& selections, PasteTiming timing, std::function<bool()> pressPasteKey);

    // False when the run was not offered, the key did not go or the program
    // did not ask for the text in time. `clipboardBefore`: what the clipboard
    // held when the run's text was queued; the first run's goes back.
    bool Paste(const QString& run, const QString& clipboardBefore);
    // Puts the clipboard's text from before the first paste back, if there
    // was a paste, waiting up to `wait` for the compositor to take it.
    void PutClipboardBack(std::chrono::milliseconds wait);

private:
    Selections& selections_;
    const PasteTiming timing_;
    std::function<bool()> pressPasteKey_;
    std::optional<QString> kept_; // the clipboard's text before the first paste
};

} // namespace glypher::shell::remotedesktop
