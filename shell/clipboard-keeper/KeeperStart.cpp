#include "KeeperStart.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/helpers/KeeperProtocol.hpp"

namespace glypher::keeper {

using shell::KeeperMaxTextBytes;

Text::Text(Text&& other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
{
}

Text::~Text() { std::free(data_); }

Text::Read Text::ReadAll(int fd)
{
    constexpr std::size_t Step = 1u << 20;
    std::size_t capacity = 0;
    for (;;) {
        if (capacity - size_ < Step) {
            const std::size_t grown = std::max(capacity * 2, size_ + Step);
            char* data = static_cast<char*>(std::realloc(data_, grown));
            if (data == nullptr)
                return Read::Failed;
            data_ = data;
            capacity = grown;
        }
        const ssize_t got = ::read(fd, data_ + size_, capacity - size_);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Read::Failed;
        size_ += static_cast<std::size_t>(got);
        if (size_ > KeeperMaxTextBytes)
            return Read::TooLong;
        if (got == 0)
            return Read::Done;
    }
}

void Complain(const char* program, const char* what) { std::fprintf(stderr, "%s : %s\n", program, what); }

namespace {

void Report(char byte) { [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, &byte, 1); }

} // namespace

std::optional<Text> ReceiveText(const char* program, int& status)
{
    ::setsid(); // fails harmlessly when the tool already made us a session leader
    // Whatever else the tool left open (pipes of its own parent included) must
    // not be held open for as long as we keep the clipboard.
    ::close_range(3, ~0U, 0);
    // A bigger pipe lets the tool hand a large text over in fewer wake-ups.
    ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
    Text text;
    switch (text.ReadAll(STDIN_FILENO)) {
    case Text::Read::Done:
        return text;
    case Text::Read::TooLong:
        Complain(program, "texte trop long (plus de 64 Mio), refusé.");
        Report(shell::KeeperReport::TooLong);
        status = shell::KeeperStatus::TooLong;
        return std::nullopt;
    case Text::Read::Failed:
        break;
    }
    Complain(program, "texte illisible.");
    status = shell::KeeperStatus::Failed;
    return std::nullopt;
}

void ReportKept()
{
    Report(shell::KeeperReport::Kept);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(nothing);
    }
}

std::optional<std::string> Latin1Of(std::string_view utf8)
{
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            latin1.push_back(static_cast<char>(lead));
            i += 1;
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()
                   && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            latin1.push_back(static_cast<char>(static_cast<unsigned char>(code)));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return latin1;
}

} // namespace glypher::keeper
