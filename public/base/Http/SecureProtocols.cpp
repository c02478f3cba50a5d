/*
 * Runs start-up once per process, adding one bit to a stored protocol mask, and quietly skips a
 * store that cannot be made or opened.
 */
#include "public/base/Http/SecureProtocols.h"

#include <mutex>

#include "platform/DebugOutput.h"
#include "public/base/Http/HttpClient.h"

void EnsureTls12(ISecureProtocolsStore& store) {
    if (!store.Open()) return;
    // A missing value reads as 0, so 0x800 alone is then written.
    std::uint32_t value = store.Read();
    if (value & kSecureProtocolTls12) return;
    if (!store.Write(value | kSecureProtocolTls12))
        platform::OutputDebugString("[_InitHttpClient]设置Internet 安全选项失败！");
}

void InitHttpClientUnit() {
    static std::once_flag once;
    std::call_once(once, [] {
        HttpTempFolder();
        if (auto store = MakeSecureProtocolsStore()) EnsureTls12(*store);
    });
}
