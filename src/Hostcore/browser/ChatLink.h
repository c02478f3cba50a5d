#pragma once
// Links to the outside chat service (its web host or its client's URL scheme, both settings)
// are no pages of the view: the desktop's URL opener gets them.
#include <string>

// True when `url` is such a link (the caller cancels its navigation or pop-up); the opener is
// started then, and a failure to start it is only logged.
bool OpenChatLinkInIE(const std::string& url);
