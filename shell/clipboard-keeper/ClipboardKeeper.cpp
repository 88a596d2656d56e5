// glypher-clipboard-keeper: keeps a text on the X11 CLIPBOARD after the tool
// that copied it has ended. Reads the text (UTF-8) from stdin, takes
// CLIPBOARD, writes "1" on stdout once it owns it; a text over 64 MiB is
// refused up front with "2" on stdout and exit status 3. It serves the text
// (INCR for large ones) until another client takes CLIPBOARD (a clipboard
// manager that saved it included) or the X server goes away, and never lets
// go of it before: a manager only puts a text back once CLIPBOARD has been
// left without an owner (xfce4-clipman within a few ms, a stopped or silent
// one never), and a paste meanwhile would get nothing. A clipboard manager
// (owner of CLIPBOARD_MANAGER) is asked to save the text (SAVE_TARGETS), so
// that it has it in its history; its answer, or none, changes nothing.
//   glypher-clipboard-keeper [--no-manager]
// --no-manager never asks the manager: on Wayland sessions the XWayland
// bridges answer SAVE_TARGETS without keeping anything. It never reads or
// writes files, and has no time limit: a limit would lose the text unseen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeeperStart.hpp"
#include "platform/helpers/KeeperProtocol.hpp"

namespace {

using glypher::keeper::Latin1Of;
using glypher::keeper::Text;

constexpr const char* Name = "glypher-clipboard-keeper";

// INCR: bytes per chunk, how long a requestor may take to ask for the next
// one, how often that is checked, and how many transfers may run at once.
constexpr std::size_t IncrChunk = 1u << 20;
constexpr std::chrono::seconds TransferWait {10};
constexpr std::chrono::milliseconds StaleCheck {1000};
constexpr std::size_t MaxTransfers = 64;

struct Atoms {
    Atom clipboard, clipboardManager, saveTargets, targets, multiple, timestamp, atomPair, incr, utf8String, text,
        textPlainUtf8, saveProperty, stampProperty;

    explicit Atoms(Display* display)
    {
        auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
        clipboard = atom("CLIPBOARD");
        clipboardManager = atom("CLIPBOARD_MANAGER");
        saveTargets = atom("SAVE_TARGETS");
        targets = atom("TARGETS");
        multiple = atom("MULTIPLE");
        timestamp = atom("TIMESTAMP");
        atomPair = atom("ATOM_PAIR");
        incr = atom("INCR");
        utf8String = atom("UTF8_STRING");
        text = atom("TEXT");
        textPlainUtf8 = atom("text/plain;charset=utf-8");
        saveProperty = atom("GLYPHER_SAVE_TARGETS");
        stampProperty = atom("GLYPHER_TIMESTAMP");
    }
};

// Requestors may vanish at any time; their errors must not end us.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// How an INCR transfer to one requestor stands: the bytes still to send go
// out one chunk per deletion of the property by the requestor.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string_view data;
    std::size_t sent;
    std::chrono::steady_clock::time_point lastStep;
};

class Keeper {
public:
    Keeper(Display* display, Text text, bool askManager)
        : display_(display)
        , atoms_(display)
        , text_(std::move(text))
        , utf8_(text_.View())
        , askManager_(askManager)
    {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        // Largest property we write in one piece; longer answers go by INCR.
        const long maxRequest = XExtendedMaxRequestSize(display_) > 0 ? XExtendedMaxRequestSize(display_)
                                                                     : XMaxRequestSize(display_);
        maxBytes_ = static_cast<std::size_t>(maxRequest) * 4 - 100;
        chunkBytes_ = std::min(maxBytes_, IncrChunk);
    }

    bool TakeClipboard()
    {
        time_ = ServerTime();
        XSetSelectionOwner(display_, atoms_.clipboard, window_, time_);
        owned_ = XGetSelectionOwner(display_, atoms_.clipboard) == window_;
        return owned_;
    }

    int Serve()
    {
        // The manager's answer, when it comes, is not waited for: the text
        // stays ours until someone takes CLIPBOARD from us.
        if (askManager_ && XGetSelectionOwner(display_, atoms_.clipboardManager) != None)
            XConvertSelection(display_, atoms_.clipboardManager, atoms_.saveTargets, atoms_.saveProperty, window_, time_);
        XFlush(display_);
        // Once CLIPBOARD has gone elsewhere, pastes already under way still end.
        bool leaving = false;
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) {
                    Answer(event.xselectionrequest);
                } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                    Step(event.xproperty.window, event.xproperty.atom);
                } else if (event.type == DestroyNotify) {
                    Drop(event.xdestroywindow.window);
                } else if (event.type == SelectionClear && !leaving) {
                    leaving = TakenOver(event.xselectionclear);
                }
            }
            DropStale();
            if (leaving) {
                owned_ = false;
                if (transfers_.empty())
                    return 0;
            }
            const int timeout = transfers_.empty() ? -1 : static_cast<int>(StaleCheck.count());
            pollfd connection {ConnectionNumber(display_), POLLIN, 0};
            const int ready = ::poll(&connection, 1, timeout);
            if (ready < 0 && errno != EINTR)
                return 1;
            if (ready > 0 && (connection.revents & (POLLERR | POLLHUP)) != 0)
                return 1;
        }
    }

private:
    // A server timestamp, from an empty change to a property of our window.
    Time ServerTime()
    {
        XChangeProperty(display_, window_, atoms_.stampProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display_, window_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // Whether a SelectionClear means that another client owns CLIPBOARD now.
    // Forged clears (sent by a client), clears of an ownership we had already
    // given up, and clears after which we still own it change nothing. A
    // clipboard left with no owner was emptied by a client on purpose: we
    // obey it too.
    bool TakenOver(const XSelectionClearEvent& clear)
    {
        if (clear.send_event || clear.selection != atoms_.clipboard || clear.window != window_)
            return false;
        if (clear.time != CurrentTime
            && static_cast<std::int32_t>(static_cast<std::uint32_t>(clear.time) - static_cast<std::uint32_t>(time_)) < 0)
            return false;
        return XGetSelectionOwner(display_, atoms_.clipboard) != window_;
    }

    bool Put(Window requestor, Atom property, Atom type, int format, const void* data, std::size_t count)
    {
        const std::size_t bytes = static_cast<std::size_t>(format / 8) * count;
        if (bytes > maxBytes_) {
            if (format != 8)
                return false;
            return StartIncr(requestor, property, type, std::string_view(static_cast<const char*>(data), count));
        }
        XChangeProperty(display_, requestor, property, type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), static_cast<int>(count));
        return true;
    }

    // ICCCM INCR: the property first holds a lower bound of the size, typed
    // INCR; each time the requestor deletes it, the next chunk takes its
    // place, and an empty chunk ends the transfer.
    bool StartIncr(Window requestor, Atom property, Atom type, std::string_view data)
    {
        Drop(requestor, property);
        if (transfers_.size() >= MaxTransfers)
            return false;
        XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
        const long size = static_cast<long>(data.size());
        XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers_.push_back({requestor, property, type, data, 0, std::chrono::steady_clock::now()});
        return true;
    }

    void Step(Window window, Atom property)
    {
        for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
            if (it->requestor != window || it->property != property)
                continue;
            const std::size_t count = std::min(chunkBytes_, it->data.size() - it->sent);
            XChangeProperty(display_, window, property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data.data() + it->sent), static_cast<int>(count));
            it->sent += count;
            it->lastStep = std::chrono::steady_clock::now();
            if (count == 0) {
                transfers_.erase(it);
                Unwatch(window);
            }
            XFlush(display_);
            return;
        }
    }

    void Drop(Window window, Atom property = None)
    {
        const auto before = transfers_.size();
        std::erase_if(transfers_, [&](const Transfer& transfer) {
            return transfer.requestor == window && (property == None || transfer.property == property);
        });
        if (transfers_.size() != before)
            Unwatch(window);
    }

    // Requestors that stopped reading (gone, hung) must not hold us forever.
    void DropStale()
    {
        const auto now = std::chrono::steady_clock::now();
        std::vector<Window> stale;
        for (const Transfer& transfer : transfers_) {
            if (now - transfer.lastStep > TransferWait)
                stale.push_back(transfer.requestor);
        }
        for (Window window : stale)
            Drop(window);
    }

    void Unwatch(Window window)
    {
        for (const Transfer& transfer : transfers_) {
            if (transfer.requestor == window)
                return;
        }
        XSelectInput(display_, window, NoEventMask);
    }

    const std::optional<std::string>& Latin1()
    {
        if (!latin1_)
            latin1_ = Latin1Of(utf8_);
        return *latin1_;
    }

    bool Convert(Window requestor, Atom target, Atom property)
    {
        const std::optional<std::string>& latin1 = Latin1();
        if (target == atoms_.targets) {
            std::vector<Atom> offered {atoms_.targets, atoms_.timestamp, atoms_.multiple, atoms_.utf8String,
                                       atoms_.textPlainUtf8, atoms_.text};
            if (latin1)
                offered.push_back(XA_STRING);
            return Put(requestor, property, XA_ATOM, 32, offered.data(), offered.size());
        }
        if (target == atoms_.timestamp) {
            const long stamp = static_cast<long>(time_);
            return Put(requestor, property, XA_INTEGER, 32, &stamp, 1);
        }
        if (target == atoms_.utf8String || target == atoms_.textPlainUtf8)
            return Put(requestor, property, target, 8, utf8_.data(), utf8_.size());
        if (target == XA_STRING && latin1)
            return Put(requestor, property, XA_STRING, 8, latin1->data(), latin1->size());
        if (target == atoms_.text) {
            if (latin1)
                return Put(requestor, property, XA_STRING, 8, latin1->data(), latin1->size());
            return Put(requestor, property, atoms_.utf8String, 8, utf8_.data(), utf8_.size());
        }
        return false;
    }

    // MULTIPLE: the requestor's property lists (target, property) pairs; a
    // pair we cannot convert gets None as its property.
    bool ConvertMultiple(Window requestor, Atom property)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, requestor, property, 0, 1 << 16, False, atoms_.atomPair, &type, &format,
                               &count, &after, &data) != Success
            || data == nullptr || format != 32) {
            if (data != nullptr)
                XFree(data);
            return false;
        }
        std::vector<Atom> pairs(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        XFree(data);
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            if (pairs[i] == atoms_.multiple || pairs[i + 1] == None || !Convert(requestor, pairs[i], pairs[i + 1]))
                pairs[i + 1] = None;
        }
        return Put(requestor, property, atoms_.atomPair, 32, pairs.data(), pairs.size());
    }

    void Answer(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Obsolete clients give no property: the target names it.
        const Atom property = request.property != None ? request.property : request.target;
        bool done = false;
        if (owned_ && request.selection == atoms_.clipboard && request.owner == window_
            && (request.time == CurrentTime || request.time >= time_)) {
            done = request.target == atoms_.multiple ? request.property != None && ConvertMultiple(request.requestor, property)
                                                      : Convert(request.requestor, request.target, property);
        }
        reply.property = done ? property : None;
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    Display* display_;
    Atoms atoms_;
    Text text_;
    std::string_view utf8_;
    // Made at the first request that needs it, so that a large text is
    // reported taken without waiting for it.
    std::optional<std::optional<std::string>> latin1_;
    bool askManager_;
    Window window_ = None;
    Time time_ = CurrentTime;
    bool owned_ = false;
    std::size_t maxBytes_ = 0;
    std::size_t chunkBytes_ = 0;
    std::vector<Transfer> transfers_;
};

} // namespace

int main(int argc, char** argv)
{
    bool askManager = true;
    if (argc == 2 && std::strcmp(argv[1], "--no-manager") == 0) {
        askManager = false;
    } else if (argc != 1) {
        glypher::keeper::Complain(Name, "seule l'option --no-manager est acceptée.");
        return glypher::shell::KeeperStatus::Usage;
    }
    int status = glypher::shell::KeeperStatus::Failed;
    std::optional<Text> text = glypher::keeper::ReceiveText(Name, status);
    if (!text)
        return status;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        glypher::keeper::Complain(Name, "impossible d'ouvrir l'écran X11.");
        return glypher::shell::KeeperStatus::Failed;
    }
    XSetErrorHandler(IgnoreErrors);
    Keeper keeper(display, std::move(*text), askManager);
    if (!keeper.TakeClipboard()) {
        glypher::keeper::Complain(Name, "le presse-papiers n'a pas pu être pris.");
        return glypher::shell::KeeperStatus::Failed;
    }
    glypher::keeper::ReportKept();
    return keeper.Serve();
}
