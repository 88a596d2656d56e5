// Binding one global of the registry, the first one announced of its
// interface: every Wayland client of ours binds its seat and managers this way.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace glypher::shell::wayland {

// True when the announced global is of `wanted`'s interface; it is bound into
// `slot` at `version` unless the slot already holds one.
template <class Proxy>
bool BindFirst(wl_registry* registry, std::uint32_t name, const char* interface, const wl_interface& wanted,
               std::uint32_t version, Proxy*& slot)
{
    if (std::strcmp(interface, wanted.name) != 0)
        return false;
    if (slot == nullptr)
        slot = static_cast<Proxy*>(wl_registry_bind(registry, name, &wanted, version));
    return true;
}

} // namespace glypher::shell::wayland
