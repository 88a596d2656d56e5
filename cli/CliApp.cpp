#include "CliApp.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <string_view>

#include "glypher/Glypher.hpp"

namespace glypher::cli {

namespace {

constexpr const char* Usage =
    "usage: glypher-cli [--cwc] [--seed N] [--count K] ACTION... [--] [MESSAGE]\n"
    "  ACTION   smileys | waves | drawings | case | leet; several apply left to right,\n"
    "           each result becoming the next message\n"
    "  MESSAGE  one argument; without it the message is read from standard input\n"
    "           (at most 4 MiB, 4194304 bytes; one trailing newline removed). Put --\n"
    "           before a message that starts with - or is an action's name.\n"
    "  --cwc      draw codes from the set of the CWC chat client\n"
    "  --seed N   reproducible output: same seed, same arguments, same output\n"
    "             (N from 0 to 18446744073709551615)\n"
    "  --count K  print K results (1 to 100000), one per line, each as it is made\n"
    "  --help     this text\n"
    "  --version  the name and version\n"
    "exit status: 0 done, 1 message too long to translate (nothing printed),\n"
    "  2 usage error, 3 standard output cannot be written (the results stop there),\n"
    "  4 standard input cannot be read or holds more than 4 MiB\n";

enum class Action { Smileys, Waves, Drawings, Case, Leet };

std::optional<Action> ParseAction(const std::string& word)
{
    if (word == "smileys")
        return Action::Smileys;
    if (word == "waves")
        return Action::Waves;
    if (word == "drawings")
        return Action::Drawings;
    if (word == "case")
        return Action::Case;
    if (word == "leet")
        return Action::Leet;
    return std::nullopt;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

struct Options {
    bool cwc = false;
    std::optional<std::uint64_t> seed;
    long count = 1;
    std::vector<Action> actions;
    std::optional<std::string> message;
};

// A user's word inside an error message, with control characters written as
// \xNN so that the message stays on one line.
std::string Quoted(const std::string& word)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string quoted = "'";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            quoted += "\\x";
            quoted += Digits[byte >> 4];
            quoted += Digits[byte & 0xF];
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

class UsageError {
public:
    explicit UsageError(std::string what) : what_(std::move(what)) { }
    const std::string& What() const { return what_; }

private:
    std::string what_;
};

// Options and actions first, in any order; then an optional "--" and at most one MESSAGE.
Options Parse(const std::vector<std::string>& arguments)
{
    Options options;
    std::vector<std::string> rest;
    std::size_t i = 0;
    auto valueOf = [&](const std::string& name) -> std::string {
        if (i + 1 >= arguments.size())
            throw UsageError(name + " needs a value");
        return arguments[++i];
    };
    for (; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") {
            // Only actions may stand before "--"; a word there would otherwise be lost.
            if (!rest.empty())
                throw UsageError("unknown action " + Quoted(rest.front()));
            rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            if (rest.size() > 1)
                throw UsageError("only one MESSAGE may follow --; quote the message");
            if (!rest.empty())
                options.message = rest.front();
            break;
        }
        if (word == "--cwc") {
            options.cwc = true;
        } else if (word == "--seed" || word.rfind("--seed=", 0) == 0) {
            const std::string value = word == "--seed" ? valueOf(word) : word.substr(7);
            // One range, that of the generator's seed: a negative number
            // would only stand for a large one.
            std::uint64_t seed = 0;
            if (!ParseNumber(value, seed))
                throw UsageError("--seed takes a whole number from 0 to 18446744073709551615, not " + Quoted(value));
            options.seed = seed;
        } else if (word == "--count" || word.rfind("--count=", 0) == 0) {
            const std::string value = word == "--count" ? valueOf(word) : word.substr(8);
            if (!ParseNumber(value, options.count) || options.count < 1 || options.count > 100000)
                throw UsageError("--count takes a whole number from 1 to 100000, not " + Quoted(value));
        } else if (word.size() > 1 && word[0] == '-') {
            throw UsageError("unknown option " + Quoted(word));
        } else if (const auto action = ParseAction(word)) {
            if (!rest.empty())
                throw UsageError("unknown action " + Quoted(rest.front()));
            options.actions.push_back(*action);
        } else {
            rest.push_back(word);
        }
    }
    if (!options.message && !rest.empty()) {
        if (rest.size() > 1 || options.actions.empty())
            throw UsageError("unknown action " + Quoted(rest.front()));
        options.message = rest.front();
    }
    if (options.actions.empty())
        throw UsageError("no ACTION given");
    return options;
}

class InputError {
public:
    explicit InputError(std::string what) : what_(std::move(what)) { }
    const std::string& What() const { return what_; }

private:
    std::string what_;
};

// " (No space left on device)" for the error the failed call left in errno, or nothing.
std::string Reason(int error)
{
    return error == 0 ? std::string() : " (" + std::string(std::strerror(error)) + ")";
}

static_assert(MaxInputBytes == std::size_t {4} << 20, "the usage and the messages say 4 MiB");

// Reads at most one byte past the cap, so that an endless input (/dev/zero, yes) stops
// there. istream::read turns a failing read(2) into badbit instead of an exception.
std::string ReadMessage(std::istream& in)
{
    constexpr std::size_t Chunk = std::size_t {64} << 10;
    std::string bytes;
    while (!in.eof()) {
        const std::size_t had = bytes.size();
        const std::size_t wanted = std::min(Chunk, MaxInputBytes + 1 - had);
        bytes.resize(had + wanted);
        errno = 0;
        try {
            in.read(bytes.data() + had, static_cast<std::streamsize>(wanted));
        } catch (const std::ios_base::failure&) {
            // Only a stream told to throw on badbit gets here; the state says the same.
        }
        const int error = errno;
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (in.bad() || (in.fail() && !in.eof()))
            throw InputError("cannot read standard input" + Reason(error));
        if (bytes.size() > MaxInputBytes)
            throw InputError("standard input holds more than " + std::to_string(MaxInputBytes)
                             + " bytes (4 MiB); pass a shorter message");
    }
    if (!bytes.empty() && bytes.back() == '\n')
        bytes.pop_back();
    return bytes;
}

// The most characters that a framing action adds around its message: two
// ornaments and two spaces. The translations keep the length.
std::size_t MaxGrowth(Action action)
{
    auto longest = [](const auto& table) {
        std::size_t most = 0;
        for (const TextView piece : table)
            most = std::max(most, piece.size());
        return most;
    };
    switch (action) {
    case Action::Smileys:
        return 2 * (longest(EyesTable) + longest(NoseTable) + longest(MouthTable) + longest(DigitTable)) + 2;
    case Action::Waves: {
        std::size_t left = 0;
        std::size_t right = 0;
        for (const WavePair& pair : WaveTable) {
            left = std::max(left, pair.Left.size());
            right = std::max(right, pair.Right.size());
        }
        return left + right + 2;
    }
    case Action::Drawings: return 2 * std::max(longest(DrawingTable), longest(CwcDrawingTable)) + 2;
    case Action::Case:
    case Action::Leet: return 0;
    }
    return 0;
}

// False when no draw can bring any translation's message above the limit, so
// that no run can be refused.
bool MayBeRefused(const Options& options, std::size_t length)
{
    for (const Action action : options.actions) {
        if ((action == Action::Case || action == Action::Leet) && length > MaxTranslatableLength)
            return true;
        length += MaxGrowth(action);
    }
    return false;
}

// The generator's seed when none is given: fresh at every start. Every run
// still reseeds, from this base and a counter, as a fixed --seed does.
std::uint64_t FreshSeed()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    auto seed = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    try {
        std::random_device device;
        seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
        // No entropy source: the clock alone still differs from one start to the next.
    }
    return seed;
}

// Runs every action in turn on the message; false when a translation refused it.
bool RunActions(const Options& options, const Text& message, RandomSource& random, Text& result,
                std::size_t& refusedLength)
{
    DecorationState state;
    state.SetCwcMode(options.cwc);
    state.SetMessage(message);
    for (std::size_t k = 0; k < options.actions.size(); ++k) {
        if (k > 0)
            state.SetMessage(state.Result());
        switch (options.actions[k]) {
        case Action::Smileys: AddSmileys(state, random); break;
        case Action::Waves: AddWaves(state, random); break;
        case Action::Drawings: AddDrawings(state, random); break;
        case Action::Case:
        case Action::Leet: {
            const Text copy = state.Message();
            auto translated = options.actions[k] == Action::Case ? ScrambleCase(copy, random) : LeetSpeak(copy, random);
            if (const auto* refused = std::get_if<MessageTooLong>(&translated)) {
                refusedLength = refused->Length;
                return false;
            }
            state.SetResult(std::move(std::get<Text>(translated)));
            break;
        }
        }
    }
    result = state.Result();
    return true;
}

// Writes the bytes, then flushes when asked; false with `failure` set when the stream refused.
bool Put(std::ostream& out, std::string_view bytes, bool flush, std::string& failure)
{
    // errno is cleared first so that the reason belongs to this write only.
    errno = 0;
    try {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (flush)
            out.flush();
    } catch (const std::ios_base::failure&) {
        // Only a stream told to throw gets here; its state says the same.
    }
    const int error = errno;
    if (!out.fail())
        return true;
    failure = "cannot write standard output" + Reason(error);
    return false;
}

} // namespace

int RunCli(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err)
{
    // err may itself be closed: its failures are ignored, the status still tells.
    auto fail = [&err](int status, const std::string& what) {
        try {
            err << "glypher-cli: " << what << '\n';
            err.flush();
        } catch (const std::ios_base::failure&) {
        }
        return status;
    };
    std::string failure;

    for (const auto& word : arguments) {
        if (word == "--")
            break;
        if (word == "--help" || word == "-h") {
            return Put(out, Usage, true, failure) ? ExitDone : fail(ExitOutput, failure);
        }
    }
    for (const auto& word : arguments) {
        if (word == "--")
            break;
        if (word == "--version")
            return Put(out, "glypher-cli " GLYPHER_VERSION "\n", true, failure) ? ExitDone : fail(ExitOutput, failure);
    }
    Options options;
    Text message;
    try {
        options = Parse(arguments);
        message = DecodeUtf8(options.message ? *options.message : ReadMessage(in));
    } catch (const UsageError& error) {
        return fail(ExitUsage, error.What() + " (see --help)");
    } catch (const InvalidUtf8& error) {
        return fail(ExitUsage, std::string("the message is not valid UTF-8 (") + error.what() + ")");
    } catch (const InputError& error) {
        return fail(ExitInput, error.What());
    }

    auto refused = [&](std::size_t length) {
        return fail(ExitTooLong, "the message has " + std::to_string(length) + " characters; at most "
                                     + std::to_string(MaxTranslatableLength) + " can be translated");
    };
    const std::uint64_t seed = options.seed ? *options.seed : FreshSeed();
    Text result;
    std::size_t refusedLength = 0;
    // A refusal prints nothing. Results are written as they are made, so when a
    // draw can decide whether a run is refused (a smiley before a translation of a
    // message near the limit), every run is first made with the same draws and dropped.
    if (MayBeRefused(options, message.size())) {
        PseudoRandom trial = PseudoRandom::FromFixedSeed(seed);
        for (long run = 0; run < options.count; ++run) {
            if (!RunActions(options, message, trial, result, refusedLength))
                return refused(refusedLength);
        }
    }
    PseudoRandom random = PseudoRandom::FromFixedSeed(seed);
    for (long run = 0; run < options.count; ++run) {
        if (!RunActions(options, message, random, result, refusedLength))
            return refused(refusedLength); // not reached: no run can be refused, or the trial passed
        std::string line = EncodeUtf8(result);
        line += '\n';
        if (!Put(out, line, false, failure))
            return fail(ExitOutput, failure);
    }
    return Put(out, {}, true, failure) ? ExitDone : fail(ExitOutput, failure);
}

} // namespace glypher::cli
