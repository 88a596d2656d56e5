// Hands a text to a clipboard keeper (glypher-clipboard-keeper on X11,
// glypher-wayland-clipboard-keeper through wlr-data-control), a fresh helper
// process that keeps it on the clipboard after this process has gone, until
// another client copies. Starts it detached with an argument list; the text
// goes through a pipe on its stdin, all within the given wait. Does not end
// this process.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/helpers/KeeperProtocol.hpp"

namespace glypher::shell {

enum class KeeperHandOver {
    Kept,    // the keeper owns the clipboard
    TooLong, // the keeper refused the text up front (over 64 MiB)
    Failed,  // not started, failed, or too slow (then it is stopped)
};

struct KeeperOptions {
    // False on Wayland sessions, whose XWayland bridges claim to save the
    // text and keep nothing: the keeper then holds it itself.
    bool askClipboardManager = true;
};

KeeperHandOver HandOverToClipboardKeeper(const std::string& keeperProgram, std::string_view utf8Text,
                                         std::chrono::milliseconds wait, KeeperOptions options);

// True once the keeper reports that it owns the clipboard, within `wait`.
// False when it could not be started, failed, refused, or was too slow.
bool StartClipboardKeeper(const std::string& keeperProgram, std::string_view utf8Text,
                          std::chrono::milliseconds wait);

} // namespace glypher::shell
