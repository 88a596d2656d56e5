// The Wayland counterpart of clipboard-watch: pastes the seat's clipboard
// over and over through wlr-data-control (sway, KWin) and follows its
// selection events, so that a moment without the text cannot pass unseen:
// neither a paste that got nothing (no selection, a source that wrote
// nothing or another text) nor a selection left empty, however briefly.
//   wayland-clipboard-watch TEXT_FILE
// Prints "ready" once a paste gave the text of TEXT_FILE (as
// text/plain;charset=utf-8, at most 10 s of waiting), then goes on until
// SIGTERM and prints:
//   pastes N
//   failed-pastes N
//   longest-failure-ms MS    from the last good paste before a failure to the
//                            first good one after it (0 without failures)
//   ownerless N              times the clipboard had no selection
//   longest-ownerless-ms MS  as seen here, between events
// Exit status 0 when nothing failed and the clipboard was never empty, 1
// otherwise, 2 on a usage or start-up error. Each failure also gets a line on stderr.
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "../PasteTally.hpp"

namespace {

using glypher::shell::test::PasteTally;
using Clock = PasteTally::Clock;
// Set by SIGTERM, and by the end of the connection or of the seat.
volatile sig_atomic_t& stopped = glypher::shell::test::stopRequested;

using glypher::shell::test::AnswerWait;
using glypher::shell::test::FirstPasteWait;
constexpr auto MillisecondsBetween = PasteTally::Milliseconds;

class Watch {
public:
    Watch(wl_display* display, std::string expected)
        : display_(display)
        , expected_(std::move(expected))
    {
    }

    bool Start()
    {
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &RegistryListener, this);
        if (wl_display_roundtrip(display_) < 0 || seat_ == nullptr || manager_ == nullptr)
            return false;
        device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
        zwlr_data_control_device_v1_add_listener(device_, &DeviceListener, this);
        return wl_display_roundtrip(display_) >= 0;
    }

    bool AwaitText()
    {
        return glypher::shell::test::AwaitFirstGoodPaste(FirstPasteWait, [this] { return Paste(); });
    }

    void Run()
    {
        counting_ = true;
        glypher::shell::test::PasteUntilStopped(tally_, [this](const Clock::time_point* started) { Paste(started); });
        if (empty_)
            SelectionBack();
    }

    int Report() { return tally_.Report(); }

private:
    // One paste; given its start, it counts in the figures (not while waiting for the text).
    bool Paste(const Clock::time_point* counted = nullptr)
    {
        // The selection events that came meanwhile first: the offer is the latest.
        if (wl_display_roundtrip(display_) < 0) {
            stopped = 1;
            return false;
        }
        std::string text;
        const char* failure = nullptr;
        if (offer_ == nullptr) {
            failure = "no selection";
        } else {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return false;
            zwlr_data_control_offer_v1_receive(offer_, "text/plain;charset=utf-8", fds[1]);
            wl_display_flush(display_);
            ::close(fds[1]);
            if (!ReadAll(fds[0], text))
                failure = "unanswered";
            else if (text != expected_)
                failure = text.empty() ? "nothing" : "another text";
            ::close(fds[0]);
        }
        if (counted != nullptr)
            tally_.Paste(*counted, failure, text);
        return failure == nullptr;
    }

    // The pipe to its end, within AnswerWait.
    static bool ReadAll(int fd, std::string& text)
    {
        const auto deadline = Clock::now() + AnswerWait;
        char buffer[65536];
        for (;;) {
            const auto left = MillisecondsBetween(Clock::now(), deadline);
            if (left <= 0)
                return false;
            pollfd ready {fd, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left) + 1) < 0 && errno != EINTR)
                return false;
            if (ready.revents == 0)
                continue;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got == 0;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }

    void SelectionGone()
    {
        if (empty_)
            return;
        empty_ = true;
        emptySince_ = Clock::now();
        if (counting_) {
            tally_.Ownerless();
            std::fputs("the clipboard has no selection\n", stderr);
        }
    }

    void SelectionBack()
    {
        if (!empty_)
            return;
        empty_ = false;
        if (counting_) {
            const long long lasted = MillisecondsBetween(emptySince_, Clock::now());
            tally_.OwnerlessLasted(lasted);
            std::fprintf(stderr, "the clipboard has a selection again after %lld ms\n", lasted);
        }
    }

    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<Watch*>(data);
        const std::string_view type = interface;
        if (type == wl_seat_interface.name && self->seat_ == nullptr)
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (type == zwlr_data_control_manager_v1_interface.name && self->manager_ == nullptr)
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    }
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) { }
    static void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) { }
    static void OnSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        auto* self = static_cast<Watch*>(data);
        if (self->offer_ != nullptr && self->offer_ != offer)
            zwlr_data_control_offer_v1_destroy(self->offer_);
        self->offer_ = offer;
        if (offer == nullptr)
            self->SelectionGone();
        else
            self->SelectionBack();
    }
    static void OnFinished(void*, zwlr_data_control_device_v1*) { stopped = 1; }
    static void OnPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        if (offer != nullptr)
            zwlr_data_control_offer_v1_destroy(offer);
    }

    static constexpr wl_registry_listener RegistryListener {OnGlobal, OnGlobalRemove};
    static constexpr zwlr_data_control_device_v1_listener DeviceListener {OnDataOffer, OnSelection, OnFinished,
                                                                          OnPrimarySelection};

    wl_display* display_;
    std::string expected_;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    zwlr_data_control_offer_v1* offer_ = nullptr;
    bool counting_ = false;
    PasteTally tally_;
    bool empty_ = false;
    Clock::time_point emptySince_;
};

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::string> expected = glypher::shell::test::ExpectedTextOfArguments(argc, argv);
    if (!expected)
        return 2;
    ::signal(SIGPIPE, SIG_IGN);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return 2;
    int status = 2;
    {
        Watch watch(display, std::move(*expected));
        if (!watch.Start()) {
            std::fputs("wayland-clipboard-watch: no wlr-data-control here\n", stderr);
        } else if (!watch.AwaitText()) {
            std::fputs("wayland-clipboard-watch: the text never came\n", stderr);
        } else {
            std::puts("ready");
            std::fflush(stdout);
            watch.Run();
            status = watch.Report();
        }
    }
    wl_display_disconnect(display);
    return status;
}
