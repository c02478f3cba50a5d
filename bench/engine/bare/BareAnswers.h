#pragma once
// The bare comparison's view side: answers the extension's user messages, the asynchronous call
// by a reply and the synchronous one through the futex block the first message names (one web
// process makes the synchronous calls).
#include <webkit2/webkit2.h>

#include "bench/engine/BenchFutex.h"

namespace benchfutex {

inline gboolean BareMessage(WebKitWebView*, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    if (g_str_equal(name, "bare.async")) {
        webkit_user_message_send_reply(message, webkit_user_message_new("bare.reply", g_variant_new_string("r")));
        return TRUE;
    }
    if (g_str_equal(name, "bare.sync")) {
        static TBlock* block = nullptr;
        if (!block) block = Open(g_variant_get_string(webkit_user_message_get_parameters(message), nullptr));
        if (block) Signal(block, "r");
        return TRUE;
    }
    return FALSE;
}

}  // namespace benchfutex
