// The selections set through zwlr_data_control_manager_v1: a client may set
// them without the keyboard focus, which the typist never has. (KWin takes
// the selections of an X client only while an X window has the focus: the
// tool's own X clipboard cannot carry a pasted run there.)
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/wayland/Selections.hpp"
#include "platform/wayland/datacontrol/DataControl.hpp"
#include "platform/wayland/datacontrol/EventWait.hpp"

namespace glypher::shell::wayland {

namespace {
// A text in the two forms a paste may ask for: STRING only when it fits Latin-1.
struct TextForms {
    explicit TextForms(const QString& text)
        : utf8(text.toUtf8())
    {
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
            latin1 = text.toLatin1();
    }
    QByteArray utf8;
    std::optional<QByteArray> latin1;
};

class DataControlSelections final : public Selections, public DataControlSourceEvents {
public:
    static std::unique_ptr<Selections> Open()
    {
        std::unique_ptr<DataControlSelections> selections(new DataControlSelections);
        if (!selections->Connect())
            return nullptr;
        selections->thread_ = std::thread([s = selections.get()] { s->Loop(); });
        return selections;
    }

    ~DataControlSelections() override
    {
        stop_ = true;
        Wake();
        if (thread_.joinable())
            thread_.join();
        // The protocol objects go before the connection.
        runs_.clear();
        device_.reset();
        globals_.reset();
        if (display_ != nullptr)
            wl_display_disconnect(display_);
        if (wake_ >= 0)
            close(wake_);
        for (const HeldFetch& fetch : heldFetches_)
            close(fetch.fd);
    }

    bool Offer(const QString& text, std::chrono::milliseconds within) override { return Set(text, false, within); }
    bool Restore(const QString& text, std::chrono::milliseconds within) override { return Set(text, true, within); }

    std::optional<QString> HeldText() override
    {
        std::lock_guard lock(mutex_);
        return held_;
    }

    long Served() override
    {
        std::lock_guard lock(mutex_);
        return served_;
    }

    bool WaitServed(long servedBefore, std::chrono::milliseconds within) override
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return served_ > servedBefore || broken_; }) && !broken_;
    }

    bool CanHoldFetches() const override { return true; }

    void HoldFetches() override
    {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }

    bool WaitHeldFetch(std::chrono::milliseconds within) override
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return !heldFetches_.empty() || broken_; }) && !broken_;
    }

    void AnswerHeldFetches(bool serve) override
    {
        std::vector<HeldFetch> fetches;
        {
            std::lock_guard lock(mutex_);
            fetchAnswer_ = serve;
            fetches.swap(heldFetches_);
        }
        for (const HeldFetch& fetch : fetches)
            Answer(fetch.fd, serve ? &fetch.text : nullptr);
    }

private:
    // One text on offer, whether it is the clipboard's restored text, and
    // whether its fetches may be held for the typist's answer (an offer's).
    struct Run {
        TextForms text;
        std::unique_ptr<DataControlSource> source;
        bool held = false;
        bool gated = false;
    };
    struct Request {
        QString text;
        bool restore;
    };
    // A reader's pipe and the text it asked for, unanswered.
    struct HeldFetch {
        int fd;
        QByteArray text;
    };

    DataControlSelections() = default;

    bool Connect()
    {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr)
            return false;
        // The primary selection came with version 2.
        globals_ = std::make_unique<DataControlGlobals>(display_, 2);
        if (!globals_->Answered() || globals_->Seat() == nullptr || globals_->Manager() == nullptr)
            return false;
        device_ = std::make_unique<DataControlDevice>(*globals_, [this] { Break(); });
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return wake_ >= 0 && wl_display_roundtrip(display_) >= 0;
    }

    bool Set(const QString& text, bool restore, std::chrono::milliseconds within)
    {
        std::unique_lock lock(mutex_);
        if (broken_)
            return false;
        const long request = ++requested_;
        // What a former offer still held gets nothing: that offer is over.
        std::vector<HeldFetch> former;
        former.swap(heldFetches_);
        fetchAnswer_.reset();
        holding_ = false;
        pending_.push_back({text, restore});
        lock.unlock();
        for (const HeldFetch& fetch : former)
            close(fetch.fd);
        Wake();
        lock.lock();
        return changed_.wait_for(lock, within, [&] { return done_ >= request || broken_; }) && !broken_;
    }

    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
    }

    Run& NewRun(const QString& text)
    {
        auto run = std::make_unique<Run>(Run {TextForms(text), nullptr});
        run->source = std::make_unique<DataControlSource>(*globals_, *this, run->text.latin1.has_value());
        runs_.push_back(std::move(run));
        return *runs_.back();
    }

    std::vector<std::unique_ptr<Run>>::iterator RunOf(const DataControlSource& source)
    {
        return std::find_if(runs_.begin(), runs_.end(), [&](const auto& run) { return run->source.get() == &source; });
    }

    void OnSend(DataControlSource& source, TextEncoding encoding, int fd) override
    {
        const auto run = RunOf(source);
        if (run == runs_.end()) {
            close(fd);
            return;
        }
        const TextForms& forms = (*run)->text;
        const QByteArray& text = encoding == TextEncoding::Latin1 ? *forms.latin1 : forms.utf8;
        bool serve = true;
        if ((*run)->gated) {
            std::lock_guard lock(mutex_);
            if (holding_ && !fetchAnswer_) {
                heldFetches_.push_back({fd, text});
                changed_.notify_all();
                return;
            }
            serve = !holding_ || *fetchAnswer_;
        }
        Answer(fd, serve ? &text : nullptr);
    }

    // The text written whole (none: the reader gets nothing), then the pipe
    // closed; a reader that went away only ends its own pipe.
    void Answer(int fd, const QByteArray* text)
    {
        for (qsizetype done = 0; text != nullptr && done < text->size();) {
            const ssize_t n = write(fd, text->constData() + done, static_cast<std::size_t>(text->size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        close(fd);
        if (text == nullptr)
            return;
        std::lock_guard lock(mutex_);
        ++served_;
        changed_.notify_all();
    }

    // Another text took its place.
    void OnCancelled(DataControlSource& source) override
    {
        const auto found = RunOf(source);
        if (found == runs_.end())
            return;
        if ((*found)->held) {
            std::lock_guard lock(mutex_);
            held_.reset();
        }
        runs_.erase(found);
    }

    void Apply(const Request& request)
    {
        // Our own pasted run replaces the restored text only for a while:
        // it is put back after the paste.
        for (const auto& run : runs_)
            run->held = false;
        Run& clipboard = NewRun(request.text);
        clipboard.gated = !request.restore;
        device_->SetSelection(*clipboard.source);
        if (request.restore) {
            clipboard.held = true;
            std::lock_guard lock(mutex_);
            held_ = QString::fromUtf8(clipboard.text.utf8);
        }
        if (globals_->ManagerVersion() >= 2) {
            Run& primary = NewRun(request.text);
            primary.gated = !request.restore;
            device_->SetPrimarySelection(*primary.source);
        }
    }

    void Loop()
    {
        std::vector<pollfd> fds;
        while (!stop_) {
            // Every text asked for is set, then a round trip says the compositor has it.
            std::deque<Request> texts;
            long upTo = 0;
            {
                std::lock_guard lock(mutex_);
                texts.swap(pending_);
                upTo = requested_;
            }
            for (const Request& request : texts)
                Apply(request);
            if (!texts.empty()) {
                const bool ok = wl_display_roundtrip(display_) >= 0;
                std::lock_guard lock(mutex_);
                done_ = upTo;
                broken_ = broken_ || !ok;
                changed_.notify_all();
            }
            fds.assign({pollfd {-1, 0, 0}, pollfd {wake_, POLLIN, 0}});
            const Waited waited = AwaitEvents(display_, fds, -1);
            if (waited == Waited::Lost || waited == Waited::Failed)
                Break();
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
            }
            if (wl_display_dispatch_pending(display_) < 0)
                Break();
            std::lock_guard lock(mutex_);
            if (broken_)
                break;
        }
    }

    void Break()
    {
        std::lock_guard lock(mutex_);
        broken_ = true;
        changed_.notify_all();
    }

    wl_display* display_ = nullptr;
    std::unique_ptr<DataControlGlobals> globals_;
    std::unique_ptr<DataControlDevice> device_;
    std::vector<std::unique_ptr<Run>> runs_; // thread only
    int wake_ = -1;
    std::atomic<bool> stop_ {false};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> pending_;
    std::optional<QString> held_;
    bool holding_ = false; // the offer's fetches wait for an answer
    std::vector<HeldFetch> heldFetches_;
    std::optional<bool> fetchAnswer_; // the answer to the offer's fetches, once given
    long requested_ = 0;
    long done_ = 0;
    long served_ = 0;
    bool broken_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<Selections> OpenDataControlSelections() { return DataControlSelections::Open(); }

} // namespace glypher::shell::wayland
