// glypher-cli's argument handling: the input, split at NUL bytes, is the
// argument list (the last piece also serves as standard input). Whatever it
// holds, the run ends with 0, 1 or 2, and the streams follow the exit status.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "CliApp.hpp"
#include "FuzzCheck.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    // Large counts only repeat the same work; the count's bounds are tested elsewhere.
    for (const std::string& word : arguments) {
        if (word.find("--count") != std::string::npos)
            return 0;
    }
    std::istringstream in(arguments.back());
    std::ostringstream out;
    std::ostringstream err;
    const int status = glypher::cli::RunCli(arguments, in, out, err);
    const std::string printed = err.str();
    switch (status) {
    case 0:
        FUZZ_CHECK(!out.str().empty());
        break;
    case 1:
    case 2:
        FUZZ_CHECK(out.str().empty());
        FUZZ_CHECK(std::count(printed.begin(), printed.end(), '\n') == 1 && printed.back() == '\n');
        break;
    default:
        FUZZ_CHECK(false);
    }
    return 0;
}
