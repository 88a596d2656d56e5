// Asks the CLIPBOARD owner what xclip cannot: a MULTIPLE request, TIMESTAMP,
// and a request without property (obsolete clients). Prints one line per answer:
//   selection-client multiple    "<target> <text>" or "<target> None", in order
//   selection-client timestamp   "TIMESTAMP <n>"
//   selection-client no-property "UTF8_STRING <text>" or "None"
// Reads large answers and plays the peers a keeper meets on a bad day:
//   selection-client read TARGET        the bytes on stdout (INCR followed),
//                                       "chunks <n>" on stderr (0: one piece)
//   selection-client read-stall TARGET  starts an INCR read, prints "stalled",
//                                       never asks for a chunk; ends when killed
//   selection-client read-abort TARGET  takes the first INCR chunk and quits
//   selection-client server-time        "<n>", the X server's time now
//   selection-client forge-clear        sends the CLIPBOARD owner a SelectionClear
//                                       of its own making (send_event set)
//   selection-client clear              empties CLIPBOARD (owner None)
//   selection-client manager silent|saving
//       owns CLIPBOARD_MANAGER, prints "ready"; never answers SAVE_TARGETS
//       (silent) or answers "saved" at once without keeping anything (saving,
//       as XWayland bridges do); on SIGTERM prints "save-requests <n>" and ends.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

Display* display = nullptr;
Window window = None;

Atom A(const char* name) { return XInternAtom(display, name, False); }

// Waits for our SelectionNotify; returns its property (None: refused).
Atom Request(Atom target, Atom property)
{
    XConvertSelection(display, A("CLIPBOARD"), target, property, window, CurrentTime);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionNotify)
            return event.xselection.property;
    }
}

std::vector<unsigned char> Read(Atom property, Atom* type, int* format)
{
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, type, format, &count,
                           &after, &data)
            == Success
        && data != nullptr) {
        const std::size_t unit = *format == 32 ? sizeof(long) : static_cast<std::size_t>(*format / 8);
        bytes.assign(data, data + count * unit);
        XFree(data);
    }
    return bytes;
}

std::string Name(Atom atom)
{
    char* name = XGetAtomName(display, atom);
    std::string text = name != nullptr ? name : "?";
    if (name != nullptr)
        XFree(name);
    return text;
}

// Waits for a PropertyNotify of `state` on `property` of our window.
void AwaitProperty(Atom property, int state)
{
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == property
            && event.xproperty.state == state)
            return;
    }
}

// Reads the whole property, deleting it unless `keep`: its bytes, its type.
std::string Take(Atom property, Atom* type, bool keep = false)
{
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, keep ? False : True, AnyPropertyType, type, &format, &count,
                           &after, &data)
            == Success
        && data != nullptr) {
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
        XFree(data);
    }
    return bytes;
}

enum class Incr { Follow, Stall, Abort };

int ReadTarget(const char* targetName, Incr mode)
{
    XSelectInput(display, window, PropertyChangeMask);
    const Atom property = A("GLYPHER_READ");
    if (Request(A(targetName), property) != property)
        return 1;
    Atom type = None;
    // A stalled reader leaves the INCR property in place: the owner waits
    // for a deletion that never comes.
    std::string bytes = Take(property, &type, mode == Incr::Stall);
    if (type != A("INCR")) {
        if (mode != Incr::Follow)
            return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fputs("chunks 0\n", stderr);
        return 0;
    }
    if (mode == Incr::Stall) {
        std::puts("stalled");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    bytes.clear(); // the INCR property held a size, not text
    std::size_t chunks = 0;
    for (;;) {
        AwaitProperty(property, PropertyNewValue);
        const std::string chunk = Take(property, &type);
        if (mode == Incr::Abort)
            return 0;
        if (chunk.empty())
            break;
        bytes += chunk;
        ++chunks;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fprintf(stderr, "chunks %zu\n", chunks);
    return 0;
}

Time ServerTime()
{
    XSelectInput(display, window, PropertyChangeMask);
    const Atom property = A("GLYPHER_NOW");
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

volatile sig_atomic_t stopped = 0;

int Manager(bool answers)
{
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t waiting;
    sigprocmask(SIG_BLOCK, &term, &waiting);
    sigdelset(&waiting, SIGTERM);
    struct sigaction onTerm {};
    onTerm.sa_handler = [](int) { stopped = 1; };
    sigaction(SIGTERM, &onTerm, nullptr);
    const Atom manager = A("CLIPBOARD_MANAGER");
    XSetSelectionOwner(display, manager, window, ServerTime());
    if (XGetSelectionOwner(display, manager) != window)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    int saves = 0;
    auto drain = [&] {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            if (request.selection == manager && request.target == A("SAVE_TARGETS"))
                ++saves;
            if (!answers)
                continue;
            XSelectionEvent reply {};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property;
            if (request.property != None)
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace, nullptr, 0);
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        }
    };
    // SIGTERM is let in only while we wait, so that it cannot fall between
    // a look at the flag and the wait.
    while (!stopped) {
        drain();
        pollfd connection {ConnectionNumber(display), POLLIN, 0};
        ::ppoll(&connection, 1, nullptr, &waiting);
    }
    XSync(display, False);
    drain();
    std::printf("save-requests %d\n", saves);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (display = XOpenDisplay(nullptr)) == nullptr)
        return 2;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const std::string mode = argv[1];
    if (argc == 3) {
        int status = 2;
        if (mode == "read")
            status = ReadTarget(argv[2], Incr::Follow);
        else if (mode == "read-stall")
            status = ReadTarget(argv[2], Incr::Stall);
        else if (mode == "read-abort")
            status = ReadTarget(argv[2], Incr::Abort);
        else if (mode == "manager" && (std::strcmp(argv[2], "silent") == 0 || std::strcmp(argv[2], "saving") == 0))
            status = Manager(std::strcmp(argv[2], "saving") == 0);
        std::fflush(stdout);
        XCloseDisplay(display);
        return status;
    }
    if (mode == "server-time") {
        std::printf("%lu\n", ServerTime());
        XCloseDisplay(display);
        return 0;
    }
    if (mode == "forge-clear" || mode == "clear") {
        const Atom clipboard = A("CLIPBOARD");
        const Window owner = XGetSelectionOwner(display, clipboard);
        if (owner == None)
            return 1;
        if (mode == "clear") {
            XSetSelectionOwner(display, clipboard, None, CurrentTime);
        } else {
            XSelectionClearEvent clear {};
            clear.type = SelectionClear;
            clear.window = owner;
            clear.selection = clipboard;
            clear.time = ServerTime();
            XSendEvent(display, owner, False, NoEventMask, reinterpret_cast<XEvent*>(&clear));
        }
        XSync(display, False);
        XCloseDisplay(display);
        return 0;
    }
    Atom type = None;
    int format = 0;
    if (mode == "multiple") {
        const Atom targets[] = {A("UTF8_STRING"), A("image/png"), XA_STRING, A("TARGETS")};
        std::vector<Atom> pairs;
        for (std::size_t i = 0; i < std::size(targets); ++i) {
            pairs.push_back(targets[i]);
            pairs.push_back(A(("GLYPHER_PART_" + std::to_string(i)).c_str()));
        }
        const Atom list = A("GLYPHER_MULTIPLE");
        XChangeProperty(display, window, list, A("ATOM_PAIR"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
        if (Request(A("MULTIPLE"), list) != list) {
            std::puts("None");
            return 0;
        }
        const std::vector<unsigned char> answer = Read(list, &type, &format);
        const auto* answered = reinterpret_cast<const Atom*>(answer.data());
        for (std::size_t i = 0; i + 1 < answer.size() / sizeof(Atom); i += 2) {
            if (answered[i + 1] == None) {
                std::printf("%s None\n", Name(answered[i]).c_str());
                continue;
            }
            const std::vector<unsigned char> value = Read(answered[i + 1], &type, &format);
            if (type == XA_ATOM)
                std::printf("%s atoms:%zu\n", Name(answered[i]).c_str(), value.size() / sizeof(Atom));
            else
                std::printf("%s %.*s\n", Name(answered[i]).c_str(), static_cast<int>(value.size()),
                            reinterpret_cast<const char*>(value.data()));
        }
    } else if (mode == "timestamp") {
        const Atom property = A("GLYPHER_STAMP");
        if (Request(A("TIMESTAMP"), property) != property)
            return 1;
        const std::vector<unsigned char> value = Read(property, &type, &format);
        long stamp = 0;
        if (type == XA_INTEGER && value.size() >= sizeof stamp)
            std::memcpy(&stamp, value.data(), sizeof stamp);
        std::printf("TIMESTAMP %ld\n", stamp);
    } else if (mode == "no-property") {
        const Atom property = Request(A("UTF8_STRING"), None);
        if (property == None) {
            std::puts("None");
            return 0;
        }
        const std::vector<unsigned char> value = Read(property, &type, &format);
        std::printf("%s %.*s\n", Name(property).c_str(), static_cast<int>(value.size()),
                    reinterpret_cast<const char*>(value.data()));
    } else {
        return 2;
    }
    XCloseDisplay(display);
    return 0;
}
