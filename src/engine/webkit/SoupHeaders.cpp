/*
 * Turns a libsoup header collection into the engine's own map by walking libsoup's iterator and
 * adding each pair it yields.
 */
#include "engine/webkit/SoupHeaders.h"

namespace engine::wk {

TCefStringMultimap HeaderMapOf(SoupMessageHeaders* headers) {
    TCefStringMultimap map;
    if (!headers) return map;
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) map.emplace_back(name, value);
    return map;
}

}  // namespace engine::wk
