// glypher-cli: the decoration engine for terminal users and scripts.
#include <iostream>

#include "CliApp.hpp"

#ifdef _WIN32

#include "WindowsStreams.hpp"

int main()
{
    std::ios::sync_with_stdio(false);
    glypher::cli::WindowsStreams streams;
    return glypher::cli::RunCli(glypher::cli::Utf8Arguments(), streams.In(), streams.Out(), streams.Err());
}

#else

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A standard stream closed by the caller (>&-, <&-) gets /dev/null opened the
// wrong way round in its place: reading or writing it still fails with EBADF,
// as the closed one did, and no file opened later can land on it.
void KeepClosedStreamsFailing()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int stand = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
            if (stand != -1 && stand != fd) {
                dup2(stand, fd);
                close(stand);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    KeepClosedStreamsFailing();
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return glypher::cli::RunCli(arguments, std::cin, std::cout, std::cerr);
}

#endif
