#include "WindowsStreams.hpp"

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

namespace glypher::cli {

namespace {

constexpr std::size_t ChunkUnits = 4096;

bool IsConsole(DWORD which)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

std::string ToUtf8(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// How many leading bytes of `bytes` end on a whole UTF-8 sequence: a
// character split between two writes is written whole with the second.
std::size_t WholeSequences(const std::string& bytes)
{
    std::size_t end = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back)
            end = bytes.size() - back;
        break;
    }
    return end;
}

class ConsoleOutput final : public std::streambuf {
public:
    explicit ConsoleOutput(HANDLE console) : console_(console) {}
    ~ConsoleOutput() override { Write(true); }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        pending_.push_back(traits_type::to_char_type(c));
        return pending_.size() < ChunkUnits || Write(false) ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        pending_.append(bytes, static_cast<std::size_t>(count));
        return pending_.size() < ChunkUnits || Write(false) ? count : 0;
    }

    int sync() override { return Write(false) ? 0 : -1; }

private:
    // Invalid bytes (never written by glypher-cli) show as U+FFFD.
    bool Write(bool all)
    {
        const std::size_t end = all ? pending_.size() : WholeSequences(pending_);
        if (end == 0)
            return true;
        const int units = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), nullptr, 0);
        std::wstring text(static_cast<std::size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(end), text.data(), units);
        pending_.erase(0, end);
        for (std::size_t done = 0; done < text.size();) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min(text.size() - done, ChunkUnits));
            if (!WriteConsoleW(console_, text.data() + done, chunk, &written, nullptr) || written == 0)
                return false;
            done += written;
        }
        return true;
    }

    HANDLE console_;
    std::string pending_;
};

class ConsoleInput final : public std::streambuf {
public:
    explicit ConsoleInput(HANDLE console) : console_(console) {}

protected:
    int_type underflow() override
    {
        while (!ended_ && gptr() == egptr()) {
            wchar_t units[ChunkUnits];
            DWORD read = 0;
            if (!ReadConsoleW(console_, units, ChunkUnits, &read, nullptr))
                return traits_type::eof();
            if (read == 0) {
                ended_ = true;
                break;
            }
            std::wstring text = carried_ + std::wstring(units, read);
            carried_.clear();
            // A high surrogate at the end waits for its partner.
            if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
                carried_ = text.back();
                text.pop_back();
            }
            // Ctrl+Z alone on a line ends the input, as in every console program.
            if (atLineStart_ && text.size() >= 1 && text[0] == 0x1A) {
                ended_ = true;
                break;
            }
            std::wstring lines;
            for (std::size_t i = 0; i < text.size(); ++i)
                if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
                    lines.push_back(text[i]);
            if (!lines.empty())
                atLineStart_ = lines.back() == L'\n';
            buffer_ = ToUtf8(lines.data(), lines.size());
            setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        }
        return gptr() == egptr() ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }

private:
    HANDLE console_;
    std::string buffer_;
    std::wstring carried_;
    bool atLineStart_ = true;
    bool ended_ = false;
};

} // namespace

std::vector<std::string> Utf8Arguments()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> utf8;
    for (int i = 1; arguments != nullptr && i < count; ++i)
        utf8.push_back(ToUtf8(arguments[i], wcslen(arguments[i])));
    LocalFree(arguments);
    return utf8;
}

WindowsStreams::WindowsStreams() : in_(&std::cin), out_(&std::cout), err_(&std::cerr)
{
    if (IsConsole(STD_INPUT_HANDLE)) {
        consoles_.push_back(std::make_unique<ConsoleInput>(GetStdHandle(STD_INPUT_HANDLE)));
        ownIn_ = std::make_unique<std::istream>(consoles_.back().get());
        in_ = ownIn_.get();
    } else {
        _setmode(_fileno(stdin), _O_BINARY);
    }
    if (IsConsole(STD_OUTPUT_HANDLE)) {
        consoles_.push_back(std::make_unique<ConsoleOutput>(GetStdHandle(STD_OUTPUT_HANDLE)));
        ownOut_ = std::make_unique<std::ostream>(consoles_.back().get());
        out_ = ownOut_.get();
    } else {
        _setmode(_fileno(stdout), _O_BINARY);
    }
    if (IsConsole(STD_ERROR_HANDLE)) {
        consoles_.push_back(std::make_unique<ConsoleOutput>(GetStdHandle(STD_ERROR_HANDLE)));
        ownErr_ = std::make_unique<std::ostream>(consoles_.back().get());
        ownErr_->setf(std::ios::unitbuf);
        err_ = ownErr_.get();
    } else {
        _setmode(_fileno(stderr), _O_BINARY);
    }
}

WindowsStreams::~WindowsStreams()
{
    for (std::ostream* stream : {ownOut_.get(), ownErr_.get()})
        if (stream != nullptr)
            stream->flush();
}

} // namespace glypher::cli
