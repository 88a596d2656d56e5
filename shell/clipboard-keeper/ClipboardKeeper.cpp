// glypher-clipboard-keeper: keeps a text on the X11 CLIPBOARD after the tool
// that copied it has ended. Started by the tool with no arguments; reads the
// text (UTF-8) from stdin, takes CLIPBOARD, writes "1" on stdout once it owns
// it. With a clipboard manager (owner of CLIPBOARD_MANAGER) it asks it to save
// the text (SAVE_TARGETS) and exits when the manager is done; a manager that
// does not answer gets the chance to take CLIPBOARD over once we let go. Without
// a manager, or when none takes over, it serves the text until another client
// takes CLIPBOARD, then exits. It never reads or writes files.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MaxTextBytes = 64u << 20;
// How long the clipboard manager may take to answer SAVE_TARGETS, and to take
// the clipboard over once we let go of it.
constexpr std::chrono::milliseconds ManagerWait {1000};
constexpr std::chrono::milliseconds TakeOverWait {1000};
constexpr std::chrono::milliseconds PollStep {20};

struct Atoms {
    Atom clipboard, clipboardManager, saveTargets, targets, multiple, timestamp, atomPair, utf8String, text,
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
        utf8String = atom("UTF8_STRING");
        text = atom("TEXT");
        textPlainUtf8 = atom("text/plain;charset=utf-8");
        saveProperty = atom("GLYPHER_SAVE_TARGETS");
        stampProperty = atom("GLYPHER_TIMESTAMP");
    }
};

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

// Requestors may vanish at any time; their errors must not end us.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

class Keeper {
public:
    Keeper(Display* display, std::string utf8)
        : display_(display)
        , atoms_(display)
        , utf8_(std::move(utf8))
        , latin1_(Latin1Of(utf8_))
    {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        // Largest property we write in one piece; longer texts are refused.
        const long maxRequest = XExtendedMaxRequestSize(display_) > 0 ? XExtendedMaxRequestSize(display_)
                                                                     : XMaxRequestSize(display_);
        maxBytes_ = static_cast<std::size_t>(maxRequest) * 4 - 100;
    }

    bool TakeClipboard()
    {
        time_ = ServerTime();
        XSetSelectionOwner(display_, atoms_.clipboard, window_, time_);
        return XGetSelectionOwner(display_, atoms_.clipboard) == window_;
    }

    int Serve()
    {
        enum class Phase { Saving, Releasing, Holding };
        Phase phase = Phase::Holding;
        auto deadline = std::chrono::steady_clock::now();
        if (XGetSelectionOwner(display_, atoms_.clipboardManager) != None) {
            XConvertSelection(display_, atoms_.clipboardManager, atoms_.saveTargets, atoms_.saveProperty, window_, time_);
            phase = Phase::Saving;
            deadline += ManagerWait;
        }
        XFlush(display_);
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) {
                    Answer(event.xselectionrequest);
                } else if (event.type == SelectionClear && event.xselectionclear.selection == atoms_.clipboard) {
                    return 0;
                } else if (phase == Phase::Saving && event.type == SelectionNotify
                           && event.xselection.selection == atoms_.clipboardManager) {
                    // Saved: the manager keeps the text now.
                    if (event.xselection.property != None)
                        return 0;
                    deadline = std::chrono::steady_clock::now();
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (phase == Phase::Saving && now >= deadline) {
                // Managers that never answer SAVE_TARGETS (xfce4-clipman) copy
                // every new owner's text and restore it when the owner lets go:
                // let go, and see whether someone takes over.
                XSetSelectionOwner(display_, atoms_.clipboard, None, ServerTime());
                phase = Phase::Releasing;
                deadline = now + TakeOverWait;
                continue;
            }
            if (phase == Phase::Releasing) {
                const Window owner = XGetSelectionOwner(display_, atoms_.clipboard);
                if (owner != None && owner != window_)
                    return 0;
                if (now >= deadline) {
                    // Nobody did: keep the text ourselves.
                    if (!TakeClipboard())
                        return 1;
                    phase = Phase::Holding;
                    XFlush(display_);
                    continue;
                }
            }
            int timeout = -1;
            if (phase == Phase::Saving)
                timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
            else if (phase == Phase::Releasing)
                timeout = static_cast<int>(PollStep.count());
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

    bool Put(Window requestor, Atom property, Atom type, int format, const void* data, std::size_t count)
    {
        if (static_cast<std::size_t>(format / 8) * count > maxBytes_)
            return false;
        XChangeProperty(display_, requestor, property, type, format, PropModeReplace,
                        static_cast<const unsigned char*>(data), static_cast<int>(count));
        return true;
    }

    bool Convert(Window requestor, Atom target, Atom property)
    {
        if (target == atoms_.targets) {
            std::vector<Atom> offered {atoms_.targets, atoms_.timestamp, atoms_.multiple, atoms_.utf8String,
                                       atoms_.textPlainUtf8, atoms_.text};
            if (latin1_)
                offered.push_back(XA_STRING);
            return Put(requestor, property, XA_ATOM, 32, offered.data(), offered.size());
        }
        if (target == atoms_.timestamp) {
            const long stamp = static_cast<long>(time_);
            return Put(requestor, property, XA_INTEGER, 32, &stamp, 1);
        }
        if (target == atoms_.utf8String || target == atoms_.textPlainUtf8)
            return Put(requestor, property, target, 8, utf8_.data(), utf8_.size());
        if (target == XA_STRING && latin1_)
            return Put(requestor, property, XA_STRING, 8, latin1_->data(), latin1_->size());
        if (target == atoms_.text) {
            if (latin1_)
                return Put(requestor, property, XA_STRING, 8, latin1_->data(), latin1_->size());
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
        if (request.selection == atoms_.clipboard && request.owner == window_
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
    std::string utf8_;
    std::optional<std::string> latin1_;
    Window window_ = None;
    Time time_ = CurrentTime;
    std::size_t maxBytes_ = 0;
};

void Report(const char* byte)
{
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, byte, 1);
}

} // namespace

int main(int argc, char**)
{
    if (argc != 1) {
        std::fputs("glypher-clipboard-keeper : ce programme ne prend aucun argument.\n", stderr);
        return 2;
    }
    ::setsid(); // fails harmlessly when the tool already made us a session leader
    // Whatever else the tool left open (pipes of its own parent included) must
    // not be held open for as long as we keep the clipboard.
    ::close_range(3, ~0U, 0);
    std::optional<std::string> text = ReadAll(STDIN_FILENO);
    if (!text) {
        std::fputs("glypher-clipboard-keeper : texte illisible ou trop long.\n", stderr);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("glypher-clipboard-keeper : impossible d'ouvrir l'écran X11.\n", stderr);
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    Keeper keeper(display, std::move(*text));
    if (!keeper.TakeClipboard()) {
        std::fputs("glypher-clipboard-keeper : le presse-papiers n'a pas pu être pris.\n", stderr);
        return 1;
    }
    Report("1");
    // The tool waits for nothing more; it may be gone already.
    ::close(STDOUT_FILENO);
    return keeper.Serve();
}
