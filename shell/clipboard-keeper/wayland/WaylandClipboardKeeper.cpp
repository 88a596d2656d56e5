// glypher-wayland-clipboard-keeper: keeps a text on a Wayland desktop's clipboard
// after the tool that copied it has ended, through wlr-data-control (sway, KWin;
// mutter has no such protocol). Same contract as glypher-clipboard-keeper: started
// with no arguments, reads the text (UTF-8) from stdin, sets the seat's selection
// and writes "1" on stdout once the compositor has it; a text over 64 MiB is
// refused up front with "2" on stdout and exit status 3. It serves every paste
// whole, several at once, and a reader that stops reading holds up no other. It
// ends when another client sets the selection, when the compositor goes away, or
// when nobody has pasted for IdleLimit. It never reads or writes files, and it
// leaves the primary selection alone: the tool copies to the clipboard only.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeeperStart.hpp"
#include "platform/helpers/KeeperProtocol.hpp"
#include "platform/wayland/datacontrol/DataControl.hpp"
#include "platform/wayland/datacontrol/EventWait.hpp"

namespace {

using namespace glypher::shell::wayland;
using glypher::keeper::Text;
using Clock = std::chrono::steady_clock;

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

void Complain(const char* what) { glypher::keeper::Complain(Name, what); }

// One paste in progress: the text is written to the reader's pipe as it drains.
struct Transfer {
    int fd;
    std::string_view data;
    Clock::time_point lastProgress;
};

class Keeper final : public DataControlSourceEvents {
public:
    Keeper(wl_display* display, Text text)
        : display_(display)
        , text_(std::move(text))
        , utf8_(text_.View())
        , latin1_(glypher::keeper::Latin1Of(utf8_))
        , idleLimit_(IdleLimitFromEnvironment())
    {
    }

    ~Keeper() override
    {
        for (const Transfer& transfer : transfers_)
            ::close(transfer.fd);
    }

    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Sets the selection; true once a roundtrip shows the compositor took it.
    bool TakeSelection()
    {
        // Version 1: no primary-selection events, which we do not want.
        globals_ = std::make_unique<DataControlGlobals>(display_, 1);
        if (!globals_->Answered())
            return Fail("la connexion au compositeur Wayland a été perdue.");
        if (globals_->Manager() == nullptr)
            return Fail("ce compositeur ne permet pas de garder le presse-papiers (pas de zwlr_data_control_manager_v1).");
        if (globals_->Seat() == nullptr)
            return Fail("ce compositeur n'a pas de siège (wl_seat).");

        // The seat is gone: nothing to keep the text on.
        device_ = std::make_unique<DataControlDevice>(*globals_, [this] { finished_ = true; });
        source_ = std::make_unique<DataControlSource>(*globals_, *this, latin1_.has_value());
        device_->SetSelection(*source_);
        if (wl_display_roundtrip(display_) < 0)
            return Fail("la connexion au compositeur Wayland a été perdue.");
        if (cancelled_ || finished_)
            return Fail("le presse-papiers n'a pas pu être pris.");
        lastRequest_ = Clock::now();
        return true;
    }

    int Serve()
    {
        std::vector<pollfd> fds;
        for (;;) {
            if (!lost_ && wl_display_dispatch_pending(display_) < 0)
                lost_ = true;
            // Pastes asked for before the end are still served to their end.
            if ((cancelled_ || finished_ || lost_) && transfers_.empty())
                return glypher::shell::KeeperStatus::Done;
            const auto now = Clock::now();
            DropStalled(now);
            if (transfers_.empty() && now >= lastRequest_ + idleLimit_)
                return glypher::shell::KeeperStatus::Done;

            fds.assign(1, pollfd {-1, 0, 0});
            for (const Transfer& transfer : transfers_)
                fds.push_back({transfer.fd, POLLOUT, 0});
            switch (AwaitEvents(lost_ ? nullptr : display_, fds, TimeoutMs(now))) {
            case Waited::Queued:
                continue; // events queued meanwhile: dispatch them first
            case Waited::Failed:
                return glypher::shell::KeeperStatus::Failed;
            case Waited::Lost:
                lost_ = true;
                break;
            case Waited::Ready:
                break;
            }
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

    void OnSend(DataControlSource&, TextEncoding encoding, int fd) override
    {
        const std::string_view data = encoding == TextEncoding::Latin1 ? std::string_view(*latin1_) : utf8_;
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

    // Another client set the selection: our text is no longer the clipboard's.
    void OnCancelled(DataControlSource&) override { cancelled_ = true; }

    wl_display* display_;
    Text text_;
    std::string_view utf8_;
    std::optional<std::string> latin1_;
    std::chrono::seconds idleLimit_;
    std::unique_ptr<DataControlGlobals> globals_;
    std::unique_ptr<DataControlDevice> device_;
    std::unique_ptr<DataControlSource> source_;
    std::vector<Transfer> transfers_;
    Clock::time_point lastRequest_ = Clock::now();
    bool cancelled_ = false;
    bool finished_ = false;
    bool lost_ = false;
};

} // namespace

int main(int argc, char**)
{
    if (argc != 1) {
        Complain("ce programme ne prend aucun argument.");
        return glypher::shell::KeeperStatus::Usage;
    }
    // A reader that closes its pipe early must cost us that paste, nothing more.
    ::signal(SIGPIPE, SIG_IGN);
    int status = glypher::shell::KeeperStatus::Failed;
    std::optional<Text> text = glypher::keeper::ReceiveText(Name, status);
    if (!text)
        return status;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        Complain("impossible de joindre le compositeur Wayland.");
        return glypher::shell::KeeperStatus::Failed;
    }
    {
        Keeper keeper(display, std::move(*text));
        if (keeper.TakeSelection()) {
            glypher::keeper::ReportKept();
            status = keeper.Serve();
        }
    }
    wl_display_disconnect(display);
    return status;
}
