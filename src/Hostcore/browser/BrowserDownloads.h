#pragma once
// Downloads of a view: the text download of WM_SAVE_TEXT_URL and the engine's downloads.
#include <cstdint>
#include <string>
#include <string_view>

// The bare file name in a name that a server or a URL suggests: the part after its last "/" or
// "\", cut at a NUL; "" when nothing usable is left ("", ".", ".."). No path of theirs reaches
// the folder a file is saved in.
std::string DownloadBaseName(std::string_view suggested);

// How long the text download waits on a silent server (30 s unless set).
void SetTextDownloadTimeoutMs(std::uint32_t ms);
