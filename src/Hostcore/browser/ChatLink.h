#pragma once
// Links to the outside chat service (a web address on its host, or an address of its client's
// URL scheme; both texts are settings) are no pages of the view: the desktop's URL opener gets them.
#include <string>

// True when `url` is such a link (the caller cancels its navigation or pop-up); the opener is
// started then, and a failure to start it is only logged.
bool OpenChatLinkInIE(const std::string& url);
