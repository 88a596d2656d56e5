// Small X11 questions for the test scripts, answered by exit status and stdout:
//   x11-probe owner SELECTION     0 when some client owns SELECTION
//   x11-probe keys-down           prints the keycodes held down, 0 when none
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 3;
    int status = 2;
    if (std::strcmp(argv[1], "owner") == 0 && argc == 3) {
        const Atom selection = XInternAtom(display, argv[2], False);
        status = XGetSelectionOwner(display, selection) != None ? 0 : 1;
    } else if (std::strcmp(argv[1], "keys-down") == 0) {
        char keys[32];
        XQueryKeymap(display, keys);
        status = 0;
        for (int code = 0; code < 256; ++code) {
            if (keys[code / 8] & (1 << (code % 8))) {
                std::printf("%d\n", code);
                status = 1;
            }
        }
    }
    XCloseDisplay(display);
    return status;
}
