#pragma once
// The event callback through which every window reports events and page calls to its host: a
// function bound to an object, passed by value as two pointer-sized words (code, then object).
#include <cstdint>

#include "shared/CallContextInf.h"

// The object comes first, as a method receives it.
using TWebBrowserEventCode = void (*)(void* self, void* Sender, void* userContext, std::int32_t iEventType,
                                      const char* sEventName, IAppContext* aAppContext);

struct TProcWebBrowserEventEx {
    TWebBrowserEventCode Code;
    void* Data;

    bool Assigned() const { return Code != nullptr; }
};
static_assert(sizeof(TProcWebBrowserEventEx) == 2 * sizeof(void*));
