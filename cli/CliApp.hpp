// glypher-cli's whole behaviour as a function of arguments and streams, so that
// tests can run it without spawning a process. Parses, runs the engine, prints.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace glypher::cli {

// Exit statuses: 0 success, 1 a translation refused the message, 2 usage error.
int RunCli(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace glypher::cli
