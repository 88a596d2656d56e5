// The selections set through zwlr_data_control_manager_v1: a client may set
// them without the keyboard focus, which the typist never has. (KWin takes
// the selections of an X client only while an X window has the focus: the
// tool's own X clipboard cannot carry a pasted run there.)
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/remotedesktop/Selections.hpp"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace glypher::shell::remotedesktop {

namespace {

// The names a reader may ask for the text by; whichever it picks, the send handler in NewSource
// writes the same UTF-8 bytes.
const char* const TextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};

// Callers queue a text with Offer or Restore and wait; one thread, running Loop, sets it on the
// compositor and later writes it to the programs that paste. Once Connect has returned, that
// thread alone dispatches the Wayland connection, so sources_ needs no lock. The state both sides
// touch is guarded by mutex_, and changed_ tells waiting callers of progress.
class DataControlSelections final : public Selections {
public:
    static std::unique_ptr<Selections> Open()
    {
        // A failed Connect leaves through the destructor, which therefore tests each handle before
        // releasing it. The thread starts only after Connect, as both dispatch the same display.
        std::unique_ptr<DataControlSelections> selections(new DataControlSelections);
        if (!selections->Connect())
            return nullptr;
        selections->thread_ = std::thread([s = selections.get()] { s->Loop(); });
        return selections;
    }

    ~DataControlSelections() override
    {
        // Set before Wake: the thread sleeps in poll without a time limit and looks at the flag
        // only when woken. The join has to come before the releases below, since Loop uses the
        // sources and the connection until it returns.
        stop_ = true;
        Wake();
        if (thread_.joinable())
            thread_.join();
        for (Source* source : sources_)
            Drop(source);
        if (device_ != nullptr)
            zwlr_data_control_device_v1_destroy(device_);
        if (manager_ != nullptr)
            zwlr_data_control_manager_v1_destroy(manager_);
        if (seat_ != nullptr)
            wl_seat_destroy(seat_);
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        if (display_ != nullptr)
            wl_display_disconnect(display_);
        if (wake_ >= 0)
            close(wake_);
    }

    // Both set the text in the same way; Restore also records it in held_, for HeldText to report.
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

    // Take servedBefore from Served() before causing the paste, or a quick reader is missed: with
    // 3 taken beforehand, the wait ends when served_ reaches 4. False when the time runs out or
    // the connection is lost.
    bool WaitServed(long servedBefore, std::chrono::milliseconds within) override
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [&] { return served_ > servedBefore || broken_; }) && !broken_;
    }

private:
    struct Source {
        DataControlSelections* owner;
        zwlr_data_control_source_v1* source;
        QByteArray text;
        bool held = false; // the clipboard's source of a restored text
    };
    struct Request {
        QByteArray text;
        bool restore;
    };

    DataControlSelections() = default;

    bool Connect()
    {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr)
            return false;
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {OnGlobal, [](void*, wl_registry*, std::uint32_t) {}};
        wl_registry_add_listener(registry_, &listener, this);
        // The round trip runs OnGlobal for what the compositor announces, so a missing seat or
        // manager shows here.
        if (wl_display_roundtrip(display_) < 0 || seat_ == nullptr || manager_ == nullptr)
            return false;
        device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
        static const zwlr_data_control_device_v1_listener deviceListener = {
            [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
                zwlr_data_control_offer_v1_destroy(offer); // others' texts are not read here
            },
            [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
            [](void* data, zwlr_data_control_device_v1*) {
                auto* self = static_cast<DataControlSelections*>(data);
                std::lock_guard lock(self->mutex_);
                self->broken_ = true;
                self->changed_.notify_all();
            },
            [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
        };
        zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return wake_ >= 0 && wl_display_roundtrip(display_) >= 0;
    }

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
    {
        auto* self = static_cast<DataControlSelections*>(data);
        if (self->seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (self->manager_ == nullptr && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
            // The primary selection came with version 2.
            self->managerVersion_ = version >= 2 ? 2 : 1;
            self->manager_ = static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, self->managerVersion_));
        }
    }

    bool Set(const QString& text, bool restore, std::chrono::milliseconds within)
    {
        std::unique_lock lock(mutex_);
        if (broken_)
            return false;
        // The number is taken under the same lock as the push, so a done_ that has reached it
        // covers this text. If requests 4 and 5 are queued together, Loop sets both and moves
        // done_ to 5, which releases both callers.
        const long request = ++requested_;
        pending_.push_back({text.toUtf8(), restore});
        lock.unlock();
        Wake();
        lock.lock();
        // Running out of time does not withdraw the request: it stays queued, and Loop may still
        // set the text after this has returned false.
        return changed_.wait_for(lock, within, [&] { return done_ >= request || broken_; }) && !broken_;
    }

    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
    }

    Source* NewSource(const QByteArray& text)
    {
        auto* source = new Source {this, zwlr_data_control_manager_v1_create_data_source(manager_), text};
        static const zwlr_data_control_source_v1_listener listener = {
            [](void* data, zwlr_data_control_source_v1*, const char*, std::int32_t fd) {
                auto* s = static_cast<Source*>(data);
                // Written whole; a reader that went away only ends its own pipe.
                for (qsizetype done = 0; done < s->text.size();) {
                    const ssize_t n = write(fd, s->text.constData() + done, static_cast<std::size_t>(s->text.size() - done));
                    if (n <= 0)
                        break;
                    done += n;
                }
                // The reader takes the closing of the pipe as the end of the text.
                close(fd);
                std::lock_guard lock(s->owner->mutex_);
                // Clipboard and primary sources share this counter, and it also rises when the
                // loop above stopped early: it counts requests answered, not texts read whole.
                ++s->owner->served_;
                s->owner->changed_.notify_all();
            },
            [](void* data, zwlr_data_control_source_v1*) {
                // Another text took its place.
                auto* s = static_cast<Source*>(data);
                // Only a source still marked clears held_. Apply unmarks the older ones first, so
                // when an Offer of "b" replaces a restored "a", the cancelling of "a" leaves
                // HeldText at "a".
                if (s->held) {
                    std::lock_guard lock(s->owner->mutex_);
                    s->owner->held_.reset();
                }
                // Taken out of the list before it is freed, or the destructor would drop it again.
                std::erase(s->owner->sources_, s);
                Drop(s);
            },
        };
        zwlr_data_control_source_v1_add_listener(source->source, &listener, source);
        // The types must be named before the source is set as a selection; the protocol refuses
        // later ones.
        for (const char* type : TextTypes)
            zwlr_data_control_source_v1_offer(source->source, type);
        sources_.push_back(source);
        return source;
    }

    static void Drop(Source* source)
    {
        zwlr_data_control_source_v1_destroy(source->source);
        delete source;
    }

    void Apply(const Request& request)
    {
        // Our own pasted run replaces the restored text only for a while:
        // it is put back after the paste.
        for (Source* source : sources_)
            source->held = false;
        Source* clipboard = NewSource(request.text);
        zwlr_data_control_device_v1_set_selection(device_, clipboard->source);
        if (request.restore) {
            clipboard->held = true;
            std::lock_guard lock(mutex_);
            held_ = QString::fromUtf8(request.text);
        }
        const QByteArray& text = request.text;
        // A source may be set as a selection only once, so the primary selection needs one of its
        // own with the same text.
        if (managerVersion_ >= 2)
            zwlr_data_control_device_v1_set_primary_selection(device_, NewSource(text)->source);
    }

    void Loop()
    {
        const int fd = wl_display_get_fd(display_);
        while (!stop_) {
            // Every text asked for is set, then a round trip says the compositor has it.
            std::deque<Request> texts;
            long upTo = 0;
            {
                std::lock_guard lock(mutex_);
                texts.swap(pending_);
                // Read together with the swap: a request that arrives during the round trip gets a
                // higher number and waits for the next turn.
                upTo = requested_;
            }
            for (const Request& request : texts)
                Apply(request);
            if (!texts.empty()) {
                const bool ok = wl_display_roundtrip(display_) >= 0;
                std::lock_guard lock(mutex_);
                // Moved on even after a failed round trip; broken_ changes under the same lock, so
                // the callers still get false.
                done_ = upTo;
                broken_ = broken_ || !ok;
                changed_.notify_all();
            }
            // Reading may be prepared only when no event is left in the queue. Once it is, each
            // path below must either read or cancel.
            while (wl_display_prepare_read(display_) != 0)
                wl_display_dispatch_pending(display_);
            // Sends what the handlers and Apply left in the buffer before the thread sleeps. A
            // Wake that came since the swap is not lost: the eventfd stays readable and poll
            // returns at once.
            wl_display_flush(display_);
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                wl_display_cancel_read(display_);
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                if (wl_display_read_events(display_) < 0)
                    Break();
            } else {
                wl_display_cancel_read(display_);
            }
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0)
                Break();
            if ((fds[1].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                // One read clears the counter, so several Wakes cost one turn; the swap at the top
                // takes all their texts.
                [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
            }
            if (wl_display_dispatch_pending(display_) < 0)
                Break();
            std::lock_guard lock(mutex_);
            if (broken_)
                break;
        }
    }

    // Marks the connection as lost for good and wakes the callers, so that Set and WaitServed fail
    // at once instead of waiting out their time.
    void Break()
    {
        std::lock_guard lock(mutex_);
        broken_ = true;
        changed_.notify_all();
    }

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    std::uint32_t managerVersion_ = 1;
    zwlr_data_control_device_v1* device_ = nullptr;
    std::vector<Source*> sources_; // thread only
    int wake_ = -1;
    // Atomic because Loop tests it without holding mutex_.
    std::atomic<bool> stop_ {false};

    // Guards the fields from pending_ to broken_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> pending_;
    std::optional<QString> held_;
    long requested_ = 0;
    long done_ = 0;
    long served_ = 0;
    bool broken_ = false;
    std::thread thread_;
};

} // namespace

std::unique_ptr<Selections> OpenDataControlSelections() { return DataControlSelections::Open(); }

} // namespace glypher::shell::remotedesktop
