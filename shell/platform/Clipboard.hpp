// Where the decorated result goes: the desktop's clipboard, as plain text,
// and what keeps the last text there once this process has ended. Writes
// only; the tool never reads the clipboard back.
#pragma once

#include <QString>

namespace glypher::shell {

// What became of the last text when the process was about to end.
enum class KeepOutcome {
    NothingToKeep, // nothing copied yet, or another program has copied since
    Kept, // a helper or the desktop holds it from now on
    TooLarge, // more than the helper can hold: it was not taken
    Failed, // the helper could not be started or did not answer in time
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's text. False when the desktop refused it.
    virtual bool SetText(const QString& text) = 0;
    // Called once, as the tool closes (before its window shrinks): makes the last text set
    // outlive the process, if the clipboard still holds it. Bounded in time.
    virtual KeepOutcome KeepAfterExit() = 0;
    // The longest text, in UTF-8 bytes, that can outlive the process; -1: any.
    virtual long long MaxKeptBytes() const = 0;
};

} // namespace glypher::shell
