// What the tool and its clipboard keepers say to each other, the same for the
// X11 and the Wayland keeper: the text (UTF-8) on the keeper's stdin, then one
// byte on its stdout. Standard library only: the keepers include it too.
#pragma once

#include <cstddef>

namespace glypher::shell {

// The largest text a keeper takes; a larger one is refused up front.
inline constexpr std::size_t KeeperMaxTextBytes = std::size_t {64} << 20;

namespace KeeperReport {
inline constexpr char Kept = '1';    // the keeper owns the clipboard
inline constexpr char TooLong = '2'; // the text is over KeeperMaxTextBytes: refused (exit status 3)
} // namespace KeeperReport

// The keeper's exit statuses.
namespace KeeperStatus {
inline constexpr int Done = 0;    // another client took the clipboard: its work is over
inline constexpr int Failed = 1;  // unreadable text, no display, the clipboard not taken or lost
inline constexpr int Usage = 2;   // arguments it does not take
inline constexpr int TooLong = 3; // refused with KeeperReport::TooLong
} // namespace KeeperStatus

} // namespace glypher::shell
