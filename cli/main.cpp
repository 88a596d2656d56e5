// glypher-cli: the decoration engine for terminal users and scripts.
#include <iostream>

#include "CliApp.hpp"

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return glypher::cli::RunCli(arguments, std::cin, std::cout, std::cerr);
}
