// glypher-cli's standard streams and arguments on Windows, in UTF-8 as on
// Linux. Pipes and files carry the bytes as they are (binary mode: no CR is
// added or taken away); a console is read and written in UTF-16
// (ReadConsoleW, WriteConsoleW) whatever its code page, its line ends (CR LF)
// read as LF and a line holding only Ctrl+Z read as the end of the input.
// The arguments come from the UTF-16 command line.
#pragma once

#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace glypher::cli {

std::vector<std::string> Utf8Arguments();

class WindowsStreams {
public:
    WindowsStreams();
    ~WindowsStreams();
    WindowsStreams(const WindowsStreams&) = delete;
    WindowsStreams& operator=(const WindowsStreams&) = delete;

    std::istream& In() { return *in_; }
    std::ostream& Out() { return *out_; }
    std::ostream& Err() { return *err_; }

private:
    std::vector<std::unique_ptr<std::streambuf>> consoles_;
    std::unique_ptr<std::istream> ownIn_;
    std::unique_ptr<std::ostream> ownOut_, ownErr_;
    std::istream* in_;
    std::ostream* out_;
    std::ostream* err_;
};

} // namespace glypher::cli
