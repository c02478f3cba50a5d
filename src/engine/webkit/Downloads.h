#pragma once
// Downloads of every browser, reported to the client of the browser that started them.
#include <webkit2/webkit2.h>

namespace engine::wk {

// Connects the context's download signal once.
void ConnectDownloads(WebKitWebContext* context);

}  // namespace engine::wk
