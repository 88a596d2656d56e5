// Clicks button 1 at a point of the screen with XTest and prints the
// CLOCK_MONOTONIC time of the press in nanoseconds, so that the benchmark
// times from the click itself rather than from the start of a program.
//   injection-clicker X Y
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 3;
    XTestFakeMotionEvent(display, -1, std::atoi(argv[1]), std::atoi(argv[2]), CurrentTime);
    XSync(display, False);
    timespec pressed {};
    clock_gettime(CLOCK_MONOTONIC, &pressed);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::printf("%lld\n", static_cast<long long>(pressed.tv_sec) * 1000000000LL + pressed.tv_nsec);
    XCloseDisplay(display);
    return 0;
}
