// Hands stdin to a keeper program the way the closing tool does, and prints
// the outcome ("kept", "too-long", "failed") and the time it took:
//   keeper-handover KEEPER WAIT_MS [--no-manager]
#include "platform/helpers/ClipboardKeeperClient.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--no-manager") != 0))
        return 2;
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    glypher::shell::KeeperOptions options;
    options.askClipboardManager = argc != 4;
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = glypher::shell::HandOverToClipboardKeeper(
        argv[1], text, std::chrono::milliseconds(std::atoi(argv[2])), options);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const char* name = outcome == glypher::shell::KeeperHandOver::Kept      ? "kept"
                       : outcome == glypher::shell::KeeperHandOver::TooLong ? "too-long"
                                                                             : "failed";
    std::printf("%s\n", name);
    std::fprintf(stderr, "hand-over of %zu bytes: %s in %lld ms\n", text.size(), name,
                 static_cast<long long>(took.count()));
    return 0;
}
