#pragma once
// Host events of a view: to the host's callback, or forwarded through the framework block to the
// caller window of another process.
#include <cstdint>
#include <map>
#include <string>

#include "Hostcore/contexts/AppContext.h"
#include "shared/WebBrowserEvent.h"

class TMyBrowser;

inline constexpr std::uint32_t WM_FORWARD_WEB_EVENT = 2034;
// How long a forwarded event waits for the caller window's answer (10 s unless set); a silent
// caller counts as "not answered".
void SetForwardAnswerTimeoutMs(std::uint32_t ms);

// True when a host answered; `reply` is then its answer.
bool SendEvent(TMyBrowser& view, std::int32_t iEventType, const std::string& sEventName, std::string& reply,
               TAppcontext& context, std::int32_t callNo);
// An event of a sub-window opened from this view, relayed to this view's callback.
void OnSubWindowEvent(TMyBrowser& view, void* Sender, void* userContext, std::int32_t iEventType,
                      const char* sEventName, IAppContext* aAppContext);
// The view's events with named values (load end, window close): the test hook when set, else SendEvent.
void RaiseHostEvent(TMyBrowser& view, int iEventType, const std::string& sEventName,
                    const std::map<std::string, std::string>& values);
