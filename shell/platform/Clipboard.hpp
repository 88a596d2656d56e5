// Where the decorated result goes: the desktop's clipboard, as plain text.
// Writes only; the tool never reads the clipboard back.
#pragma once

#include <QString>

namespace glypher::shell {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the clipboard's text. False when the desktop refused it.
    virtual bool SetText(const QString& text) = 0;
};

} // namespace glypher::shell
