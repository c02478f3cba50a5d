#pragma once
// The process-wide list of browser views, locked for every add, removal and search (the
// registered-function search may come from any thread).
#include <functional>
#include <mutex>
#include <vector>

class TMyBrowser;

void RegisterBrowser(TMyBrowser* view);
// Removes every occurrence, searching from the end.
void UnregisterBrowser(TMyBrowser* view);
// Calls `visit` for each view under the list's lock until it answers false.
void ForEachBrowser(const std::function<bool(TMyBrowser*)>& visit);
std::size_t BrowserCount();
// Runs `work` with the list (oldest first) under its lock.
void WithBrowserList(const std::function<void(const std::vector<TMyBrowser*>&)>& work);
