/*
 * Maps a folded "type/name" key to a range of bytes; registrar objects fill the table and lookups
 * read it.
 */
#include "shared/native/NativeResources.h"

#include <map>
#include <string>

#include "platform/CodePage.h"

namespace {

using TResourceTable = std::map<std::string, std::string_view>;

TResourceTable& Resources() {
    // Made on first use, so registrars in other static initialisers find it ready.
    static TResourceTable table;
    return table;
}

std::string Key(std::string_view type, std::string_view name) {
    return platform::LowerAscii(type) + '/' + platform::LowerAscii(name);
}

}  // namespace

const std::string_view* FindNativeResource(std::string_view type, std::string_view name) {
    auto it = Resources().find(Key(type, name));
    return it == Resources().end() ? nullptr : &it->second;
}

TNativeResourceRegistrar::TNativeResourceRegistrar(std::string_view type, std::string_view name,
                                                   const unsigned char* bytes, std::size_t size) {
    // Only the view is stored, so the bytes must outlive the table; a repeated key keeps the
    // first.
    Resources().emplace(Key(type, name), std::string_view(reinterpret_cast<const char*>(bytes), size));
}
