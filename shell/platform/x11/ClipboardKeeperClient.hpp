// Hands a text to glypher-clipboard-keeper, a fresh helper process that keeps
// it on the X11 CLIPBOARD (or gives it to the clipboard manager) after this
// process has gone. Starts it with an argument list; the text goes through a
// pipe on its stdin. Does not end this process.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace glypher::shell {

// True once the keeper reports that it owns CLIPBOARD, within `wait`.
// False when it could not be started, failed, or was too slow.
bool StartClipboardKeeper(const std::string& keeperProgram, std::string_view utf8Text,
                          std::chrono::milliseconds wait);

} // namespace glypher::shell
