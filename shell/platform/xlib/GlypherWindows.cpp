#include "platform/xlib/GlypherWindows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

#include "platform/xlib/X11ErrorTrap.hpp"

namespace glypher::shell::xlib {

bool IsOtherGlypherWindow(Display* display, unsigned long window)
{
    X11ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    bool other = false;
    for (int depth = 0; depth < 64 && window != None && window != root; ++depth) {
        XClassHint hint {};
        if (XGetClassHint(display, window, &hint)) {
            const auto named = [](const char* name) { return name != nullptr && std::strcmp(name, "glypher") == 0; };
            const bool glypher = named(hint.res_class) || named(hint.res_name);
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (!glypher)
                break;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                   &remaining, &data)
                    == Success
                && data != nullptr && format == 32 && count == 1)
                other = *reinterpret_cast<unsigned long*>(data) != static_cast<unsigned long>(getpid());
            if (data != nullptr)
                XFree(data);
            break;
        }
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned childCount = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &childCount))
            break;
        if (children != nullptr)
            XFree(children);
        window = parent;
    }
    return !trap.SyncAndTakeError() && other;
}

} // namespace glypher::shell::xlib
