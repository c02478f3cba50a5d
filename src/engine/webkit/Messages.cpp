/*
 * Packs a frame's identity in front of a message and takes it apart again. Numbers are copied in
 * the machine's own byte order, so both ends must share it.
 */
#include "engine/webkit/Messages.h"

#include <cstring>

namespace engine::wk {

// Frame id (8 bytes), main (1), URL length (4), URL, message.
std::string SenderAndMessage(const TSender& sender, const std::string& message) {
    std::string out;
    out.reserve(13 + sender.url.size() + message.size());
    out.append(reinterpret_cast<const char*>(&sender.frameId), 8);
    out.push_back(sender.main ? 1 : 0);
    const auto n = static_cast<uint32_t>(sender.url.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    out += sender.url;
    out += message;
    return out;
}

bool SplitSender(const std::string& bytes, TSender& sender, std::string& message) {
    if (bytes.size() < 13) return false;
    std::memcpy(&sender.frameId, bytes.data(), 8);
    sender.main = bytes[8] != 0;
    uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 9, 4);
    // Subtracting cannot wrap after the first check, whereas 13 + n could in 32 bits; with 20
    // bytes, n may be at most 7.
    if (bytes.size() - 13 < n) return false;
    sender.url.assign(bytes, 13, n);
    message.assign(bytes, 13 + n, std::string::npos);
    return true;
}

}  // namespace engine::wk
