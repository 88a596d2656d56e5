// Small X11 questions for the test scripts, answered by exit status and stdout:
//   x11-probe owner SELECTION     0 when some client owns SELECTION
//   x11-probe keys-down           prints the keycodes held down, 0 when none
//   x11-probe frames-known        0 when the window manager tells a new
//                                 window's frame before mapping it (it is up)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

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
    } else if (std::strcmp(argv[1], "frames-known") == 0) {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
        message.xclient.format = 32;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &message);
        XSync(display, False);
        status = 1;
        for (int attempt = 0; attempt < 25 && status != 0; ++attempt) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                   &remaining, &data)
                    == Success
                && count == 4)
                status = 0;
            if (data != nullptr)
                XFree(data);
            if (status != 0)
                usleep(2000);
        }
        XDestroyWindow(display, window);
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
