// Hands a text to glypher-clipboard-keeper, a fresh helper process that keeps
// it on the X11 CLIPBOARD after this process has gone, until another client
// copies. Starts it with an argument list; the text goes through a
// pipe on its stdin, all within the given wait. Does not end this process.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace glypher::shell {

// The largest text the keeper takes; a larger one is refused up front.
inline constexpr std::size_t KeeperMaxTextBytes = std::size_t {64} << 20;

enum class KeeperHandOver {
    Kept,    // the keeper owns CLIPBOARD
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

// True once the keeper reports that it owns CLIPBOARD, within `wait`.
// False when it could not be started, failed, refused, or was too slow.
bool StartClipboardKeeper(const std::string& keeperProgram, std::string_view utf8Text,
                          std::chrono::milliseconds wait);

} // namespace glypher::shell
