// glypher-wayland-clipboard-keeper: keeps a text on a Wayland desktop's clipboard
// after the tool that copied it has ended, through wlr-data-control (sway, KWin;
// mutter has no such protocol). Same contract as glypher-clipboard-keeper: started
// with no arguments, reads the text (UTF-8) from stdin, sets the seat's selection
// and writes "1" on stdout once the compositor has it. It serves every paste whole,
// several at once, and a reader that stops reading holds up no other. It ends when
// another client sets the selection, when the compositor goes away, or when nobody
// has pasted for IdleLimit. It never reads or writes files, and it leaves the
// primary selection alone: the tool copies to the clipboard only.
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t MaxTextBytes = 64u << 20;
// With nobody pasting for this long the keeper ends: long enough for a text
// copied in the morning to be pasted after lunch, short enough that a session
// left open for days does not keep a keeper (and up to 64 MiB) for ever. Every
// paste starts the wait again. GLYPHER_KEEPER_IDLE_SECONDS may shorten it (tests).
constexpr std::chrono::seconds IdleLimit {12 * 3600};
// A reader that takes nothing for this long has gone silent: its pipe is closed.
constexpr std::chrono::seconds StallLimit {30};
// More pastes in progress than this is a misbehaving client: the excess is refused.
constexpr std::size_t MaxTransfers = 64;

constexpr const char* Name = "glypher-wayland-clipboard-keeper";

std::optional<std::string> ReadAll(int fd)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > MaxTextBytes)
            return std::nullopt;
    }
}

// The text in Latin-1 when every character fits, for STRING; nothing otherwise.
std::optional<std::string> Latin1Of(const std::string& utf8)
{
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            latin1.push_back(static_cast<char>(lead));
            i += 1;
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()
                   && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            latin1.push_back(static_cast<char>(static_cast<unsigned char>(code)));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return latin1;
}

std::chrono::seconds IdleLimitFromEnvironment()
{
    const char* value = std::getenv("GLYPHER_KEEPER_IDLE_SECONDS");
    if (value == nullptr)
        return IdleLimit;
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || seconds <= 0 || seconds > IdleLimit.count())
        return IdleLimit;
    return std::chrono::seconds {seconds};
}

void Complain(const char* what) { std::fprintf(stderr, "%s : %s\n", Name, what); }

// One paste in progress: the text is written to the reader's pipe as it drains.
struct Transfer {
    int fd;
    std::string_view data;
    Clock::time_point lastProgress;
};

class Keeper {
public:
    Keeper(wl_display* display, std::string utf8)
        : display_(display)
        , utf8_(std::move(utf8))
        , latin1_(Latin1Of(utf8_))
        , idleLimit_(IdleLimitFromEnvironment())
    {
    }

    ~Keeper()
    {
        for (const Transfer& transfer : transfers_)
            ::close(transfer.fd);
        if (offer_ != nullptr)
            zwlr_data_control_offer_v1_destroy(offer_);
        if (source_ != nullptr)
            zwlr_data_control_source_v1_destroy(source_);
        if (device_ != nullptr)
            zwlr_data_control_device_v1_destroy(device_);
        if (manager_ != nullptr)
            zwlr_data_control_manager_v1_destroy(manager_);
        if (seat_ != nullptr)
            wl_seat_destroy(seat_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
    }

    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Sets the selection; true once a roundtrip shows the compositor took it.
    bool TakeSelection()
    {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &RegistryListener, this);
        if (wl_display_roundtrip(display_) < 0)
            return Fail("la connexion au compositeur Wayland a été perdue.");
        if (manager_ == nullptr)
            return Fail("ce compositeur ne permet pas de garder le presse-papiers (pas de zwlr_data_control_manager_v1).");
        if (seat_ == nullptr)
            return Fail("ce compositeur n'a pas de siège (wl_seat).");

        device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
        zwlr_data_control_device_v1_add_listener(device_, &DeviceListener, this);
        source_ = zwlr_data_control_manager_v1_create_data_source(manager_);
        zwlr_data_control_source_v1_add_listener(source_, &SourceListener, this);
        for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "text/plain"})
            zwlr_data_control_source_v1_offer(source_, type);
        if (latin1_)
            zwlr_data_control_source_v1_offer(source_, "STRING");
        zwlr_data_control_device_v1_set_selection(device_, source_);
        if (wl_display_roundtrip(display_) < 0)
            return Fail("la connexion au compositeur Wayland a été perdue.");
        if (cancelled_ || finished_)
            return Fail("le presse-papiers n'a pas pu être pris.");
        lastRequest_ = Clock::now();
        return true;
    }

    int Serve()
    {
        for (;;) {
            if (!lost_ && wl_display_dispatch_pending(display_) < 0)
                lost_ = true;
            // Pastes asked for before the end are still served to their end.
            if ((cancelled_ || finished_ || lost_) && transfers_.empty())
                return 0;
            const auto now = Clock::now();
            DropStalled(now);
            if (transfers_.empty() && now >= lastRequest_ + idleLimit_)
                return 0;

            bool reading = false;
            short connectionEvents = POLLIN;
            if (!lost_) {
                if (wl_display_prepare_read(display_) != 0)
                    continue; // events queued meanwhile: dispatch them first
                reading = true;
                if (wl_display_flush(display_) < 0) {
                    if (errno == EAGAIN) {
                        connectionEvents |= POLLOUT;
                    } else {
                        wl_display_cancel_read(display_);
                        lost_ = true;
                        continue;
                    }
                }
            }

            std::vector<pollfd> fds;
            fds.reserve(transfers_.size() + 1);
            fds.push_back({reading ? wl_display_get_fd(display_) : -1, connectionEvents, 0});
            for (const Transfer& transfer : transfers_)
                fds.push_back({transfer.fd, POLLOUT, 0});
            const int ready = ::poll(fds.data(), fds.size(), TimeoutMs(now));
            if (ready < 0 && errno != EINTR) {
                if (reading)
                    wl_display_cancel_read(display_);
                return 1;
            }

            if (reading) {
                const short got = ready > 0 ? fds[0].revents : 0;
                if ((got & POLLIN) != 0) {
                    if (wl_display_read_events(display_) < 0)
                        lost_ = true;
                } else {
                    wl_display_cancel_read(display_);
                    if ((got & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                        lost_ = true;
                }
            }
            if (ready > 0)
                PumpReady(fds);
        }
    }

private:
    bool Fail(const char* why)
    {
        Complain(why);
        return false;
    }

    int TimeoutMs(Clock::time_point now) const
    {
        auto until = transfers_.empty() ? lastRequest_ + idleLimit_ : Clock::time_point::max();
        for (const Transfer& transfer : transfers_)
            until = std::min(until, transfer.lastProgress + StallLimit);
        if (until <= now)
            return 0;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        return static_cast<int>(std::min<long long>(ms, 60'000));
    }

    // fds[i + 1] is transfers_[i]; pumping may drop transfers, so go from the back.
    void PumpReady(const std::vector<pollfd>& fds)
    {
        for (std::size_t i = transfers_.size(); i-- > 0;) {
            if (fds[i + 1].revents == 0)
                continue;
            if (!Pump(transfers_[i])) {
                ::close(transfers_[i].fd);
                transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    // Writes what the pipe takes now; false once the transfer is over (done or failed).
    static bool Pump(Transfer& transfer)
    {
        while (!transfer.data.empty()) {
            const ssize_t written = ::write(transfer.fd, transfer.data.data(), transfer.data.size());
            if (written > 0) {
                transfer.data.remove_prefix(static_cast<std::size_t>(written));
                transfer.lastProgress = Clock::now();
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;
            } else {
                return false; // the reader went away (EPIPE) or the pipe broke
            }
        }
        return false;
    }

    void DropStalled(Clock::time_point now)
    {
        std::erase_if(transfers_, [now](const Transfer& transfer) {
            if (now < transfer.lastProgress + StallLimit)
                return false;
            ::close(transfer.fd);
            return true;
        });
    }

    void Send(const char* mimeType, int fd)
    {
        const std::string_view type = mimeType;
        std::string_view data;
        if (type == "STRING" && latin1_)
            data = *latin1_;
        else if (type == "text/plain;charset=utf-8" || type == "UTF8_STRING" || type == "TEXT" || type == "text/plain")
            data = utf8_;
        else {
            ::close(fd);
            return;
        }
        lastRequest_ = Clock::now();
        const int flags = ::fcntl(fd, F_GETFL);
        if (transfers_.size() >= MaxTransfers || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
            ::close(fd);
            return;
        }
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        Transfer transfer {fd, data, lastRequest_};
        // Most texts fit in the pipe at once: no need to wait for poll.
        if (Pump(transfer))
            transfers_.push_back(transfer);
        else
            ::close(fd);
    }

    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<Keeper*>(data);
        const std::string_view type = interface;
        if (type == wl_seat_interface.name && self->seat_ == nullptr) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (type == zwlr_data_control_manager_v1_interface.name && self->manager_ == nullptr) {
            // Version 1: no primary-selection events, which we do not want.
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
        }
    }
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) { }

    static void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        zwlr_data_control_offer_v1_add_listener(offer, &OfferListener, nullptr);
    }
    // Each new selection's offer replaces the previous one; we never read them.
    static void OnSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        auto* self = static_cast<Keeper*>(data);
        if (self->offer_ != nullptr && self->offer_ != offer)
            zwlr_data_control_offer_v1_destroy(self->offer_);
        self->offer_ = offer;
    }
    // The seat is gone.
    static void OnFinished(void* data, zwlr_data_control_device_v1*) { static_cast<Keeper*>(data)->finished_ = true; }
    static void OnPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
    {
        if (offer != nullptr)
            zwlr_data_control_offer_v1_destroy(offer);
    }
    static void OnOfferType(void*, zwlr_data_control_offer_v1*, const char*) { }

    static void OnSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd)
    {
        static_cast<Keeper*>(data)->Send(mimeType, fd);
    }
    // Another client set the selection: our text is no longer the clipboard's.
    static void OnCancelled(void* data, zwlr_data_control_source_v1*) { static_cast<Keeper*>(data)->cancelled_ = true; }

    static constexpr wl_registry_listener RegistryListener {OnGlobal, OnGlobalRemove};
    static constexpr zwlr_data_control_device_v1_listener DeviceListener {OnDataOffer, OnSelection, OnFinished,
                                                                          OnPrimarySelection};
    static constexpr zwlr_data_control_source_v1_listener SourceListener {OnSend, OnCancelled};
    static constexpr zwlr_data_control_offer_v1_listener OfferListener {OnOfferType};

    wl_display* display_;
    std::string utf8_;
    std::optional<std::string> latin1_;
    std::chrono::seconds idleLimit_;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    zwlr_data_control_device_v1* device_ = nullptr;
    zwlr_data_control_source_v1* source_ = nullptr;
    zwlr_data_control_offer_v1* offer_ = nullptr;
    std::vector<Transfer> transfers_;
    Clock::time_point lastRequest_ = Clock::now();
    bool cancelled_ = false;
    bool finished_ = false;
    bool lost_ = false;
};

void Report(const char* byte)
{
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, byte, 1);
}

} // namespace

int main(int argc, char**)
{
    if (argc != 1) {
        Complain("ce programme ne prend aucun argument.");
        return 2;
    }
    ::setsid(); // fails harmlessly when the tool already made us a session leader
    // Whatever else the tool left open (pipes of its own parent included) must
    // not be held open for as long as we keep the clipboard.
    ::close_range(3, ~0U, 0);
    // A reader that closes its pipe early must cost us that paste, nothing more.
    ::signal(SIGPIPE, SIG_IGN);
    std::optional<std::string> text = ReadAll(STDIN_FILENO);
    if (!text) {
        Complain("texte illisible ou trop long.");
        return 1;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        Complain("impossible de joindre le compositeur Wayland.");
        return 1;
    }
    int status = 1;
    {
        Keeper keeper(display, std::move(*text));
        if (keeper.TakeSelection()) {
            Report("1");
            // The tool waits for nothing more and may be gone already; stdin and
            // stdout point at nothing from now on, so no stray fd reuses them.
            const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (nothing >= 0) {
                ::dup2(nothing, STDIN_FILENO);
                ::dup2(nothing, STDOUT_FILENO);
                ::close(nothing);
            }
            status = keeper.Serve();
        }
    }
    wl_display_disconnect(display);
    return status;
}
