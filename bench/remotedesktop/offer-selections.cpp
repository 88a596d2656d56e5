// Puts one text on the clipboard and another on the primary selection through
// the compositor's data-control extension (KDE Plasma, wlroots), and serves
// them until another program replaces both (or it is killed). Prints "ready"
// once the compositor has both.
//   offer-selections CLIPBOARD_TEXT PRIMARY_TEXT
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// Filled by the registry callback during main's first round trip. A member left null means that
// the compositor did not announce that interface.
struct Globals {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    uint32_t version = 0;
};

// The listener data of one source. Send and Cancelled reach it by address, so it must outlive the
// dispatching; both are locals of main, which dispatches until it returns.
struct Offered {
    std::string text;
    bool cancelled = false;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        // Binds the lower of the announced version and 2, since asking for more than was announced
        // is a protocol error. The primary selection came with version 2, so main turns down a 1.
        globals->version = version < 2 ? version : 2;
        globals->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, globals->version));
    }
}

// Still needed though empty: libwayland aborts when an event arrives for a null handler.
void GlobalRemoved(void*, wl_registry*, uint32_t) {}

void Send(void* data, zwlr_data_control_source_v1*, const char*, int32_t fd)
{
    const std::string& text = static_cast<Offered*>(data)->text;
    std::size_t written = 0;
    // A pipe may take less than was asked, so the rest is sent in further turns. An error ends the
    // loop.
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // The reader takes the closing as the end of the text, so it must also happen after a failed
    // write.
    close(fd);
}

void Cancelled(void* data, zwlr_data_control_source_v1*) { static_cast<Offered*>(data)->cancelled = true; }

zwlr_data_control_source_v1* Source(zwlr_data_control_manager_v1* manager, Offered& offered)
{
    // Static because libwayland keeps the pointer, not a copy, and uses it after this function has
    // returned.
    static const zwlr_data_control_source_v1_listener listener = {Send, Cancelled};
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
    zwlr_data_control_source_v1_add_listener(source, &listener, &offered);
    // The MIME types serve Wayland readers and the upper-case names are the X11 targets for text.
    // The offers must be made before the source is set as a selection; later ones are a protocol
    // error.
    for (const char* type : {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"})
        zwlr_data_control_source_v1_offer(source, type);
    return source;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: offer-selections CLIPBOARD_TEXT PRIMARY_TEXT\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return 3;
    Globals globals;
    static const wl_registry_listener registryListener = {Global, GlobalRemoved};
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &globals);
    // Returns once the compositor has answered the registry request, so `globals` is complete for
    // the test below.
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.manager == nullptr || globals.version < 2) {
        std::fprintf(stderr, "offer-selections: no data-control with a primary selection here\n");
        return 4;
    }
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(globals.manager, globals.seat);
    Offered clipboard {argv[1]}, primary {argv[2]};
    zwlr_data_control_device_v1_set_selection(device, Source(globals.manager, clipboard));
    zwlr_data_control_device_v1_set_primary_selection(device, Source(globals.manager, primary));
    // The reply comes after both selection requests were handled, so "ready" is not printed early.
    // A protocol error shows up here as a negative result.
    if (wl_display_roundtrip(display) < 0)
        return 5;
    std::printf("ready\n");
    std::fflush(stdout);
    // Send and Cancelled run inside the dispatch. Losing one selection is not enough to stop, as
    // the other must still be served; a lost connection ends the program with status 0 too.
    while (!(clipboard.cancelled && primary.cancelled))
        if (wl_display_dispatch(display) < 0)
            return 0;
    return 0;
}
