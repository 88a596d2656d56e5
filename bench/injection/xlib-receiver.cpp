// A plain Xlib receiver for the injection benchmark, slow on purpose: it
// spends N microseconds on every key press (a busy chat window) and reads keys
// through XLookupString, whose map Xlib refreshes as soon as a map change is
// read off the wire. Each Return appends the line, UTF-8, to the file.
//   injection-xlib-receiver FILE [N]   prints "ready <window id>" when focused
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void AppendUtf8(std::string& out, unsigned long c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::FILE* output = std::fopen(argv[1], "ab");
    const long slow = argc > 2 ? std::atol(argv[2]) : 0;
    Display* display = XOpenDisplay(nullptr);
    if (output == nullptr || display == nullptr)
        return 3;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 40, 0, 0, 0xffffff);
    XStoreName(display, window, "xlib receiver");
    XSelectInput(display, window, KeyPressMask | FocusChangeMask);
    XMapWindow(display, window);
    std::string line;
    bool ready = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == FocusIn && !ready) {
            std::printf("ready %lu\n", window);
            std::fflush(stdout);
            ready = true;
        }
        if (event.type != KeyPress)
            continue;
        std::this_thread::sleep_for(std::chrono::microseconds(slow));
        char buffer[16];
        KeySym sym = NoSymbol;
        XLookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
        if (sym == XK_Return) {
            std::fwrite(line.data(), 1, line.size(), output);
            std::fputc('\n', output);
            std::fflush(output);
            line.clear();
        } else if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) {
            AppendUtf8(line, sym);
        } else if ((sym & 0xff000000) == 0x01000000) {
            AppendUtf8(line, sym & 0x00ffffff);
        }
    }
}
