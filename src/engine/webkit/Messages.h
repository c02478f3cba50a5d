#pragma once
// Names and forms of the user messages between the engine's two sides.
#include <cstdint>
#include <glib.h>
#include <string>

namespace engine::wk {

// "ay": browser -> render a serialized process message; render -> browser the same behind its
// sender (SenderAndMessage).
inline constexpr const char* kMsgProcess = "cv.msg";
inline constexpr const char* kMsgFrame = "cv.frame";    // render -> browser "(xbssii)": id, main, name, url, kind, status
inline constexpr const char* kMsgExec = "cv.exec";      // browser -> render "(xssi)": frame, code, url, line
inline constexpr const char* kMsgSource = "cv.source";  // browser -> render "(xu)": frame, request; back "(us)"

enum : int { kFrameLoadStart = 0, kFrameLoadEnd = 1, kFrameReleased = 2 };

// The frame a render-side message was sent from, as it was when it was sent.
struct TSender {
    int64_t frameId = 0;
    bool main = false;
    std::string url;
};

// The byte form of a render -> browser message: its sender, then the message's own bytes.
std::string SenderAndMessage(const TSender& sender, const std::string& message);
// False for malformed bytes.
bool SplitSender(const std::string& bytes, TSender& sender, std::string& message);

inline GVariant* BytesVariant(const std::string& bytes) {
    return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

inline std::string VariantBytes(GVariant* v) {
    if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_BYTESTRING)) return {};
    gsize n = 0;
    const void* p = g_variant_get_fixed_array(v, &n, 1);
    return std::string(static_cast<const char*>(p), n);
}

// A JavaScript string literal of the text.
inline std::string JsString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

}  // namespace engine::wk
