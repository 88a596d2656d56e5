// The selections through Qt, as this process's windows hold them (on XWayland
// the X selections, which mutter hands on to Wayland windows whatever has the
// focus). Qt serves them on the caller's (GUI) thread; the typing thread asks
// through queued calls and waits, bounded, on counters.
// mutter keeps a copy of every new clipboard text, fetched as soon as it is
// set: that fetch is the compositor's, not a paste, so an offer waits for it
// (bounded) before fetches are counted.
#pragma once

#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/wayland/Selections.hpp"

namespace glypher::shell::remotedesktop {

class QtSelections final : public QObject, public wayland::Selections {
public:
    struct Counters {
        std::mutex mutex;
        std::condition_variable changed;
        long sets = 0; // texts set on the GUI thread
        long asked = 0; // requests for the offered text's formats (the compositor taking it)
        long served = 0; // times the offered text was handed to a program
        long clipboardServed = 0; // of those, from the clipboard
    };

    // `taken`: how long the compositor may take to ask for an offered text's formats.
    explicit QtSelections(std::chrono::milliseconds taken);

    bool Offer(const QString& text, std::chrono::milliseconds within) override;
    long Served() override;
    bool WaitServed(long servedBefore, std::chrono::milliseconds within) override;
    bool Restore(const QString& text, std::chrono::milliseconds within) override;
    // Qt reads the selections back itself.
    std::optional<QString> HeldText() override { return std::nullopt; }

private:
    bool Set(const QString& text, bool counted, std::chrono::milliseconds within);

    std::chrono::milliseconds taken_;
    std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
};

} // namespace glypher::shell::remotedesktop
