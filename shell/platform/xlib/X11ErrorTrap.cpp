#include "platform/xlib/X11ErrorTrap.hpp"

#include <map>
#include <mutex>

namespace glypher::shell::xlib {
namespace {

std::mutex trapMutex;
std::map<Display*, int>* trapped = nullptr; // errors per trapped connection
XErrorHandler previousHandler = nullptr;
bool installed = false;

int TrapError(Display* display, XErrorEvent* event)
{
    {
        std::lock_guard lock(trapMutex);
        if (trapped != nullptr) {
            if (auto it = trapped->find(display); it != trapped->end()) {
                ++it->second;
                return 0;
            }
        }
    }
    return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display)
{
    std::lock_guard lock(trapMutex);
    if (trapped == nullptr)
        trapped = new std::map<Display*, int>; // lives as long as the handler may run
    (*trapped)[display_] = 0;
    if (!installed) {
        previousHandler = XSetErrorHandler(TrapError);
        installed = true;
    }
}

X11ErrorTrap::~X11ErrorTrap()
{
    std::lock_guard lock(trapMutex);
    trapped->erase(display_);
}

bool X11ErrorTrap::SyncAndTakeError()
{
    XSync(display_, False);
    std::lock_guard lock(trapMutex);
    int& count = (*trapped)[display_];
    const bool hadError = count > 0;
    count = 0;
    return hadError;
}

} // namespace glypher::shell::xlib
