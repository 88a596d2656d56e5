// Our side of wlr-data-control (sway, KWin), one small owner per protocol
// object: the globals it needs (a seat and the manager), the seat's device,
// and a source that offers one text. Each destroys its object when it goes;
// declared in this order, they go in the right one. Other clients' offers are
// never read. The one list of types a text is offered as is here. Qt-free;
// not thread-safe: one thread per connection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;

namespace glypher::shell::wayland {

// The types of a text, UTF-8 first; STRING holds it in Latin-1, offered only
// for a text whose every character fits.
inline constexpr std::array<std::string_view, 4> Utf8TextTypes {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT",
                                                               "text/plain"};
inline constexpr std::string_view Latin1TextType = "STRING";

enum class TextEncoding { Utf8, Latin1, NotText };
// How a paste asking for this type gets the text.
TextEncoding EncodingOf(std::string_view mimeType);

class DataControlGlobals {
public:
    // Binds the first seat and the manager, at most at `managerVersion` (2
    // brings the primary selection), and waits for the registry's answer.
    DataControlGlobals(wl_display* display, std::uint32_t managerVersion);
    ~DataControlGlobals();
    DataControlGlobals(const DataControlGlobals&) = delete;
    DataControlGlobals& operator=(const DataControlGlobals&) = delete;

    // False when the connection broke before the registry answered.
    bool Answered() const { return answered_; }
    wl_seat* Seat() const { return seat_; }
    zwlr_data_control_manager_v1* Manager() const { return manager_; }
    std::uint32_t ManagerVersion() const { return managerVersion_; }

private:
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);

    std::uint32_t maxManagerVersion_;
    std::uint32_t managerVersion_ = 0;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    bool answered_ = false;
};

class DataControlSource;

// The seat's selections. `finished` runs once the seat is gone.
class DataControlDevice {
public:
    // The globals must have a seat and a manager.
    DataControlDevice(const DataControlGlobals& globals, std::function<void()> finished);
    ~DataControlDevice();
    DataControlDevice(const DataControlDevice&) = delete;
    DataControlDevice& operator=(const DataControlDevice&) = delete;

    void SetSelection(DataControlSource& source);
    // Only with a manager of version 2 or more.
    void SetPrimarySelection(DataControlSource& source);

private:
    zwlr_data_control_device_v1* device_;
    std::function<void()> finished_;
};

// What a source asks of its owner, who may destroy the source in OnCancelled.
class DataControlSourceEvents {
public:
    virtual ~DataControlSourceEvents() = default;
    // A paste: the text as `encoding`, written into fd, which is the owner's to close.
    virtual void OnSend(DataControlSource& source, TextEncoding encoding, int fd) = 0;
    // Another text took its place.
    virtual void OnCancelled(DataControlSource& source) = 0;
};

// One text on offer, as Utf8TextTypes and, when `fitsLatin1`, as STRING.
// Asked for another type, it closes the pipe itself.
class DataControlSource {
public:
    DataControlSource(const DataControlGlobals& globals, DataControlSourceEvents& events, bool fitsLatin1);
    ~DataControlSource();
    DataControlSource(const DataControlSource&) = delete;
    DataControlSource& operator=(const DataControlSource&) = delete;

    zwlr_data_control_source_v1* Proxy() const { return source_; }

private:
    static void OnSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd);
    static void OnCancelled(void* data, zwlr_data_control_source_v1*);

    zwlr_data_control_source_v1* source_;
    DataControlSourceEvents& events_;
    bool fitsLatin1_;
};

} // namespace glypher::shell::wayland
