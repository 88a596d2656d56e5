// What both clipboard keepers do the same way around their own display code:
// the start of main() (a session of their own, no inherited descriptor, the
// text read whole from stdin and refused over the limit with the "too long"
// answer), the report once the clipboard is theirs, the texts they serve as
// STRING (Latin-1), and their complaints on stderr. Standard library and
// POSIX only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glypher::keeper {

// The text as read, in one block of its own: grown with realloc, which moves
// large blocks by remapping pages rather than copying them.
class Text {
public:
    Text() = default;
    Text(Text&& other) noexcept;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    Text& operator=(Text&&) = delete;
    ~Text();

    std::string_view View() const { return {data_ != nullptr ? data_ : "", size_}; }

    enum class Read { Done, Failed, TooLong };
    // The whole of fd, in large reads straight into the block.
    Read ReadAll(int fd);

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// "<program> : <what>" on stderr, one line.
void Complain(const char* program, const char* what);

// The start of main(), once the arguments are checked: the text of stdin, or
// nothing when main must end with `status` (the text unreadable, or too long:
// then KeeperReport::TooLong is on stdout).
std::optional<Text> ReceiveText(const char* program, int& status);

// The clipboard is ours: KeeperReport::Kept on stdout. The tool waits for
// nothing more and may be gone already; stdin and stdout point at nothing
// from now on, so that no stray descriptor reuses them.
void ReportKept();

// The text in Latin-1 when every character fits, for STRING; nothing otherwise.
std::optional<std::string> Latin1Of(std::string_view utf8);

} // namespace glypher::keeper
