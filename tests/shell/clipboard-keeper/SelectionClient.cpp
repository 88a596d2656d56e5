// Asks the CLIPBOARD owner what xclip cannot: a MULTIPLE request, TIMESTAMP,
// and a request without property (obsolete clients). Prints one line per answer:
//   selection-client multiple    "<target> <text>" or "<target> None", in order
//   selection-client timestamp   "TIMESTAMP <n>"
//   selection-client no-property "UTF8_STRING <text>" or "None"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (display = XOpenDisplay(nullptr)) == nullptr)
        return 2;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const std::string mode = argv[1];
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
