// Pastes CLIPBOARD over and over, as fast as its owner answers, and watches
// its owner through XFixes, so that a moment without the text cannot pass
// unseen: neither a paste that got nothing (refused, unanswered, another
// text) nor an instant in which nobody owned CLIPBOARD, however short.
//   clipboard-watch TEXT_FILE
// Prints "ready" once a paste gave the text of TEXT_FILE (UTF8_STRING, at
// most 10 s of waiting), then goes on until SIGTERM and prints:
//   pastes N
//   failed-pastes N
//   longest-failure-ms MS    from the last good paste before a failure to the
//                            first good one after it (0 without failures)
//   ownerless N              times CLIPBOARD had no owner
//   longest-ownerless-ms MS  server time; an ownerless time still running
//                            at the end counts up to then
// Exit status 0 when nothing failed and CLIPBOARD was never ownerless, 1
// otherwise, 2 on a usage or start-up error. Each failure also gets a line
// on stderr. Texts large enough for INCR are not its business: a failure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "PasteTally.hpp"

namespace {

using glypher::shell::test::PasteTally;
using Clock = PasteTally::Clock;

using glypher::shell::test::AnswerWait;
using glypher::shell::test::FirstPasteWait;
constexpr auto MillisecondsBetween = PasteTally::Milliseconds;

class Watch {
public:
    Watch(Display* display, std::string expected)
        : display_(display)
        , expected_(std::move(expected))
        , clipboard_(XInternAtom(display, "CLIPBOARD", False))
        , utf8_(XInternAtom(display, "UTF8_STRING", False))
        , incr_(XInternAtom(display, "INCR", False))
        , stamp_(XInternAtom(display, "GLYPHER_WATCH_NOW", False))
    {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        // A fresh property for each paste: the late answer to a paste given
        // up on cannot pass for the answer to the next.
        for (int i = 0; i < PropertyCount; ++i)
            properties_[i] = XInternAtom(display_, ("GLYPHER_WATCH_" + std::to_string(i)).c_str(), False);
    }

    bool StartWatchingOwner()
    {
        int error = 0;
        if (!XFixesQueryExtension(display_, &fixesEvent_, &error))
            return false;
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), clipboard_,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XSync(display_, False);
        if (XGetSelectionOwner(display_, clipboard_) == None)
            OwnerGone(ServerTime());
        return true;
    }

    // Pastes until the text comes, within FirstPasteWait.
    bool AwaitText()
    {
        return glypher::shell::test::AwaitFirstGoodPaste(FirstPasteWait, [this] { return Paste(); });
    }

    void Run()
    {
        glypher::shell::test::PasteUntilStopped(tally_, [this](const Clock::time_point* started) { Paste(started); });
        if (ownerlessSince_ != CurrentTime)
            OwnerBack(ServerTime());
    }

    int Report() { return tally_.Report(); }

private:
    static constexpr int PropertyCount = 8;

    // One paste; given its start, it counts in the figures (not while waiting for the text).
    bool Paste(const Clock::time_point* counted = nullptr)
    {
        const Atom property = properties_[next_++ % PropertyCount];
        XConvertSelection(display_, clipboard_, utf8_, property, window_, CurrentTime);
        XFlush(display_);
        const char* failure = nullptr;
        std::string text;
        switch (AwaitAnswer(property)) {
        case Answer::Given:
            if (!TakeText(property, text))
                failure = "an INCR or unreadable answer";
            else if (text != expected_)
                failure = "another text";
            break;
        case Answer::Refused:
            failure = "refused";
            break;
        case Answer::Unanswered:
            failure = "unanswered";
            break;
        }
        if (counted != nullptr)
            tally_.Paste(*counted, failure, text);
        return failure == nullptr;
    }

    enum class Answer { Given, Refused, Unanswered };

    Answer AwaitAnswer(Atom property)
    {
        const auto deadline = Clock::now() + AnswerWait;
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == fixesEvent_ + XFixesSelectionNotify) {
                    Owner(reinterpret_cast<const XFixesSelectionNotifyEvent&>(event));
                } else if (event.type == SelectionNotify && event.xselection.requestor == window_) {
                    if (event.xselection.property == property)
                        return Answer::Given;
                    // Refusals name no property: ours, unless it is late for
                    // one given up on, which this one cannot tell apart.
                    if (event.xselection.property == None)
                        return Answer::Refused;
                }
            }
            const auto left = MillisecondsBetween(Clock::now(), deadline);
            if (left <= 0)
                return Answer::Unanswered;
            pollfd connection {ConnectionNumber(display_), POLLIN, 0};
            ::poll(&connection, 1, static_cast<int>(left) + 1);
        }
    }

    bool TakeText(Atom property, std::string& text)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(display_, window_, property, 0, 1 << 20, True, AnyPropertyType, &type,
                                             &format, &count, &after, &data)
            == Success;
        if (read && data != nullptr && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data != nullptr)
            XFree(data);
        return read && format == 8 && type != incr_ && after == 0;
    }

    void Owner(const XFixesSelectionNotifyEvent& event)
    {
        if (event.subtype == XFixesSetSelectionOwnerNotify && event.owner != None)
            OwnerBack(event.timestamp);
        else
            OwnerGone(event.timestamp);
    }

    void OwnerGone(Time at)
    {
        if (ownerlessSince_ != CurrentTime)
            return;
        ownerlessSince_ = at;
        tally_.Ownerless();
        std::fprintf(stderr, "CLIPBOARD has no owner (server time %lu)\n", at);
    }

    void OwnerBack(Time at)
    {
        if (ownerlessSince_ == CurrentTime)
            return;
        tally_.OwnerlessLasted(static_cast<long long>(at - ownerlessSince_));
        std::fprintf(stderr, "CLIPBOARD has an owner again after %lu ms\n", at - ownerlessSince_);
        ownerlessSince_ = CurrentTime;
    }

    Time ServerTime()
    {
        XChangeProperty(display_, window_, stamp_, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display_, window_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    Display* display_;
    std::string expected_;
    Atom clipboard_, utf8_, incr_, stamp_;
    Atom properties_[PropertyCount] {};
    Window window_ = None;
    int fixesEvent_ = 0;
    unsigned long next_ = 0;
    PasteTally tally_;
    Time ownerlessSince_ = CurrentTime;
};

} // namespace

int main(int argc, char** argv)
{
    std::optional<std::string> expected = glypher::shell::test::ExpectedTextOfArguments(argc, argv);
    if (!expected)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 2;
    Watch watch(display, std::move(*expected));
    if (!watch.AwaitText()) {
        std::fputs("clipboard-watch: the text never came\n", stderr);
        return 2;
    }
    if (!watch.StartWatchingOwner()) {
        std::fputs("clipboard-watch: no XFixes\n", stderr);
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    watch.Run();
    const int status = watch.Report();
    XCloseDisplay(display);
    return status;
}
