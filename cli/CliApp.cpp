#include "CliApp.hpp"

#include <charconv>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "glypher/Glypher.hpp"

namespace glypher::cli {

namespace {

constexpr const char* Usage =
    "usage: glypher-cli [--cwc] [--seed N] [--count K] ACTION... [--] [MESSAGE]\n"
    "  ACTION   smileys | waves | drawings | case | leet; several apply left to right,\n"
    "           each result becoming the next message\n"
    "  MESSAGE  one argument; without it the message is read from standard input\n"
    "           (one trailing newline removed). Put -- before a message that starts\n"
    "           with - or is an action's name.\n"
    "  --cwc      draw codes from the set of the CWC chat client\n"
    "  --seed N   reproducible output: same seed, same arguments, same output\n"
    "  --count K  print K results (1 to 100000), one per line\n"
    "  --help     this text\n"
    "exit status: 0 done, 1 message too long to translate, 2 usage error\n";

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
            std::uint64_t seed = 0;
            std::int64_t signedSeed = 0;
            if (ParseNumber(value, seed))
                options.seed = seed;
            else if (ParseNumber(value, signedSeed))
                options.seed = static_cast<std::uint64_t>(signedSeed);
            else
                throw UsageError("--seed takes a whole number, not " + Quoted(value));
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

std::string ReadMessage(std::istream& in)
{
    std::string bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!bytes.empty() && bytes.back() == '\n')
        bytes.pop_back();
    return bytes;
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

} // namespace

int RunCli(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err)
{
    for (const auto& word : arguments) {
        if (word == "--")
            break;
        if (word == "--help" || word == "-h") {
            out << Usage;
            return 0;
        }
    }
    Options options;
    Text message;
    try {
        options = Parse(arguments);
        message = DecodeUtf8(options.message ? *options.message : ReadMessage(in));
    } catch (const UsageError& error) {
        err << "glypher-cli: " << error.What() << " (see --help)\n";
        return 2;
    } catch (const InvalidUtf8& error) {
        err << "glypher-cli: the message is not valid UTF-8 (" << error.what() << ")\n";
        return 2;
    }

    std::unique_ptr<PseudoRandom> random = options.seed
        ? std::make_unique<PseudoRandom>(PseudoRandom::FromFixedSeed(*options.seed))
        : std::make_unique<PseudoRandom>();
    // Everything is printed at the end, so that a refusal leaves standard output empty.
    std::string printed;
    for (long run = 0; run < options.count; ++run) {
        Text result;
        std::size_t refusedLength = 0;
        if (!RunActions(options, message, *random, result, refusedLength)) {
            err << "glypher-cli: the message has " << refusedLength << " characters; at most "
                << MaxTranslatableLength << " can be translated\n";
            return 1;
        }
        printed += EncodeUtf8(result);
        printed += '\n';
    }
    out << printed;
    out.flush();
    return 0;
}

} // namespace glypher::cli
