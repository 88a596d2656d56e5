// glypher-cli's arguments and streams. The first byte is a plan for the
// streams; the rest, split at NUL bytes, is the argument list, whose last
// piece also serves as standard input. Whatever it holds, the run ends with a
// documented status, and the streams follow that status: a refused write
// gives 3 and only 3, a failed read 4 and only 4.
//   plan bit 0  standard output refuses every write past `limit` bytes
//   plan bit 1  standard input fails (as a failing read(2) does) after `limit` bytes
//   plan bit 2  standard error refuses every write (closed)
//   plan bit 3  the last piece is standard input only, not an argument
//   plan bits 4-7  limit = (plan >> 4) * 127 bytes
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "CliApp.hpp"
#include "FuzzCheck.hpp"

namespace {

// Counts what it takes, without keeping it; past `capacity` it refuses.
class Sink : public std::streambuf {
public:
    explicit Sink(std::size_t capacity) : capacity_(capacity) { }
    std::size_t Bytes() const { return bytes_; }
    std::size_t Newlines() const { return newlines_; }
    char Last() const { return last_; }
    bool Refused() const { return refused_; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const auto wanted = static_cast<std::size_t>(n);
        const std::size_t taken = std::min(wanted, capacity_ - bytes_);
        refused_ = refused_ || taken < wanted;
        newlines_ += static_cast<std::size_t>(std::count(s, s + taken, '\n'));
        if (taken > 0)
            last_ = s[taken - 1];
        bytes_ += taken;
        return static_cast<std::streamsize>(taken);
    }
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t capacity_;
    std::size_t bytes_ = 0;
    std::size_t newlines_ = 0;
    char last_ = 0;
    bool refused_ = false;
};

// Serves the text; when told to fail, throws after `good` bytes as libstdc++'s
// file buffer does on a failing read(2).
class Source : public std::streambuf {
public:
    Source(std::string text, bool fails, std::size_t good) : text_(std::move(text)), fails_(fails), good_(good)
    {
        if (fails_)
            text_.resize(std::min(text_.size(), good_));
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }
    bool Failed() const { return failed_; }

protected:
    int_type underflow() override
    {
        if (fails_ && text_.size() == good_) {
            failed_ = true;
            throw std::ios_base::failure("read error");
        }
        return traits_type::eof();
    }

private:
    std::string text_;
    bool fails_;
    std::size_t good_;
    bool failed_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned plan = data[0];
    const bool outputFails = (plan & 1u) != 0;
    const bool inputFails = (plan & 2u) != 0;
    const bool errorClosed = (plan & 4u) != 0;
    const bool lastIsInputOnly = (plan & 8u) != 0;
    const std::size_t limit = (plan >> 4) * std::size_t {127};

    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    const std::string input = arguments.back();
    if (lastIsInputOnly)
        arguments.pop_back();

    // What the CLI reads before "--": a help or version word anywhere (one
    // text, whatever the count), and the last count.
    bool help = false;
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i)
        help = help || arguments[i] == "--help" || arguments[i] == "-h" || arguments[i] == "--version";
    long count = 1;
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string& word = arguments[i];
        std::string value;
        if (word == "--count" && i + 1 < arguments.size())
            value = arguments[++i];
        else if (word.rfind("--count=", 0) == 0)
            value = word.substr(8);
        else
            continue;
        long parsed = 0;
        const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (error != std::errc() || stop != value.data() + value.size())
            continue;
        // A run costs up to about the square of the input: bound the whole to keep fuzzing fast.
        const double work = static_cast<double>(parsed) * static_cast<double>(size) * static_cast<double>(size);
        if (work > static_cast<double>(1u << 27))
            return 0;
        count = parsed;
    }

    Source source(input, inputFails, limit);
    Sink sink(outputFails ? limit : std::string::npos);
    std::istream in(&source);
    std::ostream out(&sink);
    std::ostringstream errText;
    Sink closedError(0);
    std::ostream closedErr(&closedError);
    std::ostream& err = errorClosed ? closedErr : static_cast<std::ostream&>(errText);
    const int status = glypher::cli::RunCli(arguments, in, out, err);

    FUZZ_CHECK((status == glypher::cli::ExitOutput) == sink.Refused());
    FUZZ_CHECK((status == glypher::cli::ExitInput) == source.Failed());
    const std::string printed = errText.str();
    switch (status) {
    case glypher::cli::ExitDone:
        FUZZ_CHECK(sink.Bytes() > 0 && sink.Last() == '\n');
        FUZZ_CHECK(help || sink.Newlines() % static_cast<std::size_t>(count) == 0);
        FUZZ_CHECK(printed.empty());
        break;
    case glypher::cli::ExitOutput:
        FUZZ_CHECK(sink.Bytes() <= limit);
        [[fallthrough]];
    case glypher::cli::ExitTooLong:
    case glypher::cli::ExitUsage:
    case glypher::cli::ExitInput:
        FUZZ_CHECK(status == glypher::cli::ExitOutput || sink.Bytes() == 0);
        FUZZ_CHECK(errorClosed || (std::count(printed.begin(), printed.end(), '\n') == 1 && printed.back() == '\n'));
        break;
    default:
        FUZZ_CHECK(false);
    }
    return 0;
}
