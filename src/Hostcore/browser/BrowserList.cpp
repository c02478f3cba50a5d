/*
 * Holds the view pointers and the one mutex that each public function takes. The mutex is not
 * recursive, so a callback must not call back into these functions, and a view has to unregister
 * before it is destroyed.
 */
#include "Hostcore/browser/BrowserList.h"

namespace {
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}
std::vector<TMyBrowser*>& List() {
    static std::vector<TMyBrowser*> list;
    return list;
}
}  // namespace

void RegisterBrowser(TMyBrowser* view) {
    std::lock_guard<std::mutex> guard(Lock());
    List().push_back(view);
}

void UnregisterBrowser(TMyBrowser* view) {
    std::lock_guard<std::mutex> guard(Lock());
    auto& list = List();
    // Going down keeps the indexes still to visit valid after an erase.
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i] == view) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

void ForEachBrowser(const std::function<bool(TMyBrowser*)>& visit) {
    std::lock_guard<std::mutex> guard(Lock());
    for (TMyBrowser* v : List())
        if (!visit(v)) return;
}

void WithBrowserList(const std::function<void(const std::vector<TMyBrowser*>&)>& work) {
    std::lock_guard<std::mutex> guard(Lock());
    work(List());
}

std::size_t BrowserCount() {
    std::lock_guard<std::mutex> guard(Lock());
    return List().size();
}
