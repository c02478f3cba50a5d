#pragma once
// Resources carried by a module (the plug-in library itself), by type and name, letter case
// ignored. The build embeds a file as a resource (corvane_native_plugin ... RESOURCE); its
// generated source registers the bytes when the module is loaded.
#include <cstddef>
#include <string_view>

// The bytes of a resource, or nullptr when the module carries none of that type and name.
const std::string_view* FindNativeResource(std::string_view type, std::string_view name);

struct TNativeResourceRegistrar {
    TNativeResourceRegistrar(std::string_view type, std::string_view name, const unsigned char* bytes,
                             std::size_t size);
};
