// glypher-cli's whole behaviour as a function of arguments and streams, so that
// tests can run it without spawning a process. Parses, runs the engine, prints
// each result as soon as it is made. Knows nothing of file descriptors or signals.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace glypher::cli {

enum ExitStatus : int {
    ExitDone = 0,
    ExitTooLong = 1, // a translation refused the message; nothing was printed
    ExitUsage = 2,   // bad arguments, or a message that is not UTF-8
    ExitOutput = 3,  // standard output refused a write; the results stop there
    ExitInput = 4,   // standard input could not be read, or holds more than MaxInputBytes
};

// Standard input is read up to this many bytes (4 MiB), trailing newline included:
// far above the longest translatable message, small enough to hold many times over.
inline constexpr std::size_t MaxInputBytes = std::size_t {4} << 20;

// A failing stream gives its status and a one-line message on err, never an exception.
int RunCli(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace glypher::cli
