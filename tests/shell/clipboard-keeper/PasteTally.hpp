// What the clipboard watchers (X11 and Wayland) count and print: pastes, the
// failed ones and the longest run of them, and the times the clipboard had
// no owner. Also what both do at start: the expected text, SIGTERM to stop.
#pragma once

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace glypher::shell::test {

// How long a paste may take to be answered, and the text to come at start.
inline constexpr std::chrono::milliseconds AnswerWait {2000};
inline constexpr std::chrono::seconds FirstPasteWait {10};

inline volatile sig_atomic_t stopRequested = 0;

// SIGTERM and SIGINT set stopRequested (and interrupt a wait).
inline void StopOnTerm()
{
    struct sigaction onTerm {};
    onTerm.sa_handler = [](int) { stopRequested = 1; };
    sigaction(SIGTERM, &onTerm, nullptr);
    sigaction(SIGINT, &onTerm, nullptr);
}

// A watcher's start: the text of the one file named on its command line
// (nothing on a usage error), with SIGTERM and SIGINT set to stop it.
inline std::optional<std::string> ExpectedTextOfArguments(int argc, char** argv)
{
    if (argc != 2)
        return std::nullopt;
    std::ifstream file(argv[1], std::ios::binary);
    if (!file)
        return std::nullopt;
    StopOnTerm();
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class PasteTally {
public:
    using Clock = std::chrono::steady_clock;

    void Start() { lastGood_ = Clock::now(); }

    // One paste, begun at `started`; `failure` says why it failed, or is null.
    void Paste(Clock::time_point started, const char* failure, const std::string& text)
    {
        ++pastes_;
        if (failure == nullptr) {
            if (failing_)
                longestFailure_ = std::max(longestFailure_, Milliseconds(lastGood_, started));
            failing_ = false;
            lastGood_ = Clock::now();
            return;
        }
        failing_ = true;
        ++failedPastes_;
        std::fprintf(stderr, "paste %ld: %s%s%s\n", pastes_, failure, text.empty() ? "" : ": ", text.c_str());
    }

    // A time without an owner (or selection), `lasted` ms long.
    void Ownerless() { ++ownerless_; }
    void OwnerlessLasted(long long lasted) { longestOwnerless_ = std::max(longestOwnerless_, lasted); }

    // Prints the figures; 0 when nothing failed and the clipboard always had an owner.
    int Report()
    {
        if (failing_)
            longestFailure_ = std::max(longestFailure_, Milliseconds(lastGood_, Clock::now()));
        std::printf("pastes %ld\nfailed-pastes %ld\nlongest-failure-ms %lld\nownerless %ld\nlongest-ownerless-ms %lld\n",
                    pastes_, failedPastes_, longestFailure_, ownerless_, longestOwnerless_);
        return failedPastes_ == 0 && ownerless_ == 0 ? 0 : 1;
    }

    static long long Milliseconds(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    }

private:
    long pastes_ = 0;
    long failedPastes_ = 0;
    bool failing_ = false;
    Clock::time_point lastGood_;
    long long longestFailure_ = 0;
    long ownerless_ = 0;
    long long longestOwnerless_ = 0;
};

// Pastes, a little apart, until one gives the text (`paste()` true), within `wait`.
template <typename PasteOnce>
bool AwaitFirstGoodPaste(std::chrono::milliseconds wait, PasteOnce paste)
{
    const auto deadline = PasteTally::Clock::now() + wait;
    while (PasteTally::Clock::now() < deadline && !stopRequested) {
        if (paste())
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

// Pastes without pause until stopped; `paste(&start)` counts each in `tally`.
template <typename PasteCounted>
void PasteUntilStopped(PasteTally& tally, PasteCounted paste)
{
    tally.Start();
    while (!stopRequested) {
        const auto started = PasteTally::Clock::now();
        paste(&started);
    }
}

} // namespace glypher::shell::test
