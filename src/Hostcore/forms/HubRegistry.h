#pragma once
// The hub's registry beyond the live windows: which window shows an engine browser, so that the
// native scheme can answer a browser's caller-program folder from the engine's IO thread.
#include <cstdint>
#include <string>

class TMainForm;

// Main thread: the view of `form` shows the engine browser `browserId` (or no longer: nullptr).
void RecordBrowserWindow(std::int32_t browserId, TMainForm* form);
// Any thread: the folder of the caller program of the window that shows the browser ("" when
// none asked for it or the window is gone).
void GetBrowserCallerPath(std::int32_t browserId, std::string& folder);
// Any thread: the handle of the window that shows the browser (0 when none).
std::uint32_t BrowserWindowHandle(std::int32_t browserId);
// Main thread: sets a window's caller folder under the hub's lock.
void SetCallerExePath(TMainForm& form, const std::string& folder);
