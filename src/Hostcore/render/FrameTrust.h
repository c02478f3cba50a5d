#pragma once
// Which frames of the web process get native powers: those whose address starts with one of
// the prefixes the browser side handed over (compared without regard to case).
#include <string>
#include <vector>

bool OriginTrustedBy(const std::vector<std::string>& trustedPrefixes, const std::string& url);
// Against what this web process was told; nothing is trusted before that.
bool FrameUrlTrusted(const std::string& url);
// "about:blank" and the like: a frame of no origin of its own, neither trusted nor foreign.
bool IsBlankFrameUrl(const std::string& url);
