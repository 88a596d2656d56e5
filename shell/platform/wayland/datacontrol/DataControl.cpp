/*
 * Offers our texts to other Wayland clients through wlr-data-control. The globals come first:
 * their constructor waits for the registry, and the device and the sources are made from what it
 * bound. A source given to the device becomes a selection. After that control returns through
 * static callbacks, run while the connection's events are dispatched, each finding its object
 * through the data pointer. A paste arrives as a type name and a pipe, which is closed here or
 * passed on to the source's events object.
 */
#include "platform/wayland/datacontrol/DataControl.hpp"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>

#include "platform/wayland/datacontrol/Registry.hpp"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace glypher::shell::wayland {

TextEncoding EncodingOf(std::string_view mimeType)
{
    // The match is exact, case included: "STRING" gives Latin1, "text/plain" gives Utf8,
    // "text/html" gives NotText.
    if (mimeType == Latin1TextType)
        return TextEncoding::Latin1;
    if (std::find(Utf8TextTypes.begin(), Utf8TextTypes.end(), mimeType) != Utf8TextTypes.end())
        return TextEncoding::Utf8;
    return TextEncoding::NotText;
}

DataControlGlobals::DataControlGlobals(wl_display* display, std::uint32_t managerVersion)
    : maxManagerVersion_(managerVersion)
{
    registry_ = wl_display_get_registry(display);
    // Static, because libwayland keeps the pointer to the listener and makes no copy.
    static const wl_registry_listener listener {&OnGlobal, [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry_, &listener, this);
    // OnGlobal has run for the announced globals when this returns; seat or manager is still null
    // if the compositor has none.
    answered_ = wl_display_roundtrip(display) >= 0;
}

DataControlGlobals::~DataControlGlobals()
{
    if (manager_ != nullptr)
        zwlr_data_control_manager_v1_destroy(manager_);
    if (seat_ != nullptr)
        wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
}

void DataControlGlobals::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t version)
{
    auto* self = static_cast<DataControlGlobals*>(data);
    if (BindFirst(registry, name, interface, wl_seat_interface, 1, self->seat_))
        return;
    // Binding above the announced version is a protocol error: with 1 announced and 2 allowed, 1
    // is bound.
    const std::uint32_t bound = std::min(version, self->maxManagerVersion_);
    // BindFirst is also true for a second manager, so without the null check managerVersion_ could
    // take a version that was never bound.
    if (self->manager_ == nullptr
        && BindFirst(registry, name, interface, zwlr_data_control_manager_v1_interface, bound, self->manager_))
        self->managerVersion_ = bound;
}

namespace {

// Offers are other clients' texts, never read here: gone as soon as they come
// (the selection events that follow name them as null).
void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    zwlr_data_control_offer_v1_destroy(offer);
}
void OnSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void OnFinished(void* data, zwlr_data_control_device_v1*)
{
    const auto& finished = *static_cast<const std::function<void()>*>(data);
    if (finished)
        finished();
}

} // namespace

DataControlDevice::DataControlDevice(const DataControlGlobals& globals, std::function<void()> finished)
    : device_(zwlr_data_control_manager_v1_get_data_device(globals.Manager(), globals.Seat()))
    , finished_(std::move(finished))
{
    static const zwlr_data_control_device_v1_listener listener {&OnDataOffer, &OnSelection, &OnFinished,
                                                                &OnSelection};
    // The callback gets the address of finished_, so the device must stay where it is; its deleted
    // copying sees to that.
    zwlr_data_control_device_v1_add_listener(device_, &listener, &finished_);
}

DataControlDevice::~DataControlDevice() { zwlr_data_control_device_v1_destroy(device_); }

void DataControlDevice::SetSelection(DataControlSource& source)
{
    // The protocol lets a source be set only once, so a text for both selections needs two
    // sources.
    zwlr_data_control_device_v1_set_selection(device_, source.Proxy());
}

void DataControlDevice::SetPrimarySelection(DataControlSource& source)
{
    zwlr_data_control_device_v1_set_primary_selection(device_, source.Proxy());
}

DataControlSource::DataControlSource(const DataControlGlobals& globals, DataControlSourceEvents& events,
                                     bool fitsLatin1)
    : source_(zwlr_data_control_manager_v1_create_data_source(globals.Manager()))
    , events_(events)
    , fitsLatin1_(fitsLatin1)
{
    static const zwlr_data_control_source_v1_listener listener {&OnSend, &OnCancelled};
    zwlr_data_control_source_v1_add_listener(source_, &listener, this);
    // The types must be offered before the source is set as a selection. data() ends in a null
    // here because the views are of string literals.
    for (const std::string_view type : Utf8TextTypes)
        zwlr_data_control_source_v1_offer(source_, type.data());
    if (fitsLatin1_)
        zwlr_data_control_source_v1_offer(source_, Latin1TextType.data());
}

DataControlSource::~DataControlSource() { zwlr_data_control_source_v1_destroy(source_); }

void DataControlSource::OnSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, std::int32_t fd)
{
    auto* self = static_cast<DataControlSource*>(data);
    const TextEncoding encoding = EncodingOf(mimeType);
    // A client may ask for a type that was not offered, such as STRING for a text outside Latin-1;
    // closing the pipe gives it an empty paste instead of an endless wait.
    if (encoding == TextEncoding::NotText || (encoding == TextEncoding::Latin1 && !self->fitsLatin1_)) {
        ::close(fd);
        return;
    }
    self->events_.OnSend(*self, encoding, fd);
}

void DataControlSource::OnCancelled(void* data, zwlr_data_control_source_v1*)
{
    auto* self = static_cast<DataControlSource*>(data);
    // The owner may have destroyed self in this call, so nothing may use it afterwards.
    self->events_.OnCancelled(*self);
}

} // namespace glypher::shell::wayland
