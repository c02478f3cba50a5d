/*
 * Reads and writes WebKit's cookie store for callers that are not on the UI thread. Both functions
 * post a lambda to the UI thread, where the WebKit calls are made, and block on a shared TWait
 * until its count of owed answers reaches zero or the timeout passes. The WebKit callbacks hold
 * their own reference to that TWait, so an answer that comes after the waiter has left still has
 * somewhere to go. On the UI thread both return at once, since waiting there would block the loop
 * that delivers the answers.
 */
#include "engine/webkit/EngineCookies.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <webkit2/webkit2.h>
#include "engine/webkit/BrowserSide.h"
#include "engine/webkit/IoThread.h"

namespace engine::wk {
namespace {

// A wait that a late answer may still finish after the waiter has given up.
struct TWait {
    // Guards `pending` and `cookies` once the UI task has been posted.
    std::mutex lock;
    std::condition_variable cv;
    int pending = 0;
    std::vector<TStoredCookie> cookies;
    void Done() {
        std::lock_guard g(lock);
        --pending;
        cv.notify_all();
    }
    void Await(int timeoutMs) {
        std::unique_lock g(lock);
        // The count is tested before the first sleep, so an answer that came before the wait began
        // is not missed.
        cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return pending <= 0; });
    }
};

WebKitCookieManager* Store() {
    auto& st = State();
    if (!st.context) return nullptr;
    return webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(st.context));
}

}  // namespace

std::vector<TStoredCookie> StoredCookiesFor(const std::string& url, int timeoutMs) {
    if (!State().initialized || OnUiThread()) return {};
    auto wait = std::make_shared<TWait>();
    wait->pending = 1;
    PostUi([wait, url] {
        WebKitCookieManager* store = Store();
        if (!store) return wait->Done();
        // A gpointer cannot hold a shared_ptr, so a heap copy carries the reference; the
        // callback's unique_ptr deletes it.
        auto* keep = new std::shared_ptr<TWait>(wait);
        webkit_cookie_manager_get_cookies(store, url.c_str(), nullptr, [](GObject* src, GAsyncResult* r, gpointer p) {
            std::unique_ptr<std::shared_ptr<TWait>> w(static_cast<std::shared_ptr<TWait>*>(p));
            GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(src), r, nullptr);
            std::vector<TStoredCookie> got;
            for (GList* l = list; l; l = l->next) {
                auto* c = static_cast<SoupCookie*>(l->data);
                got.push_back({soup_cookie_get_domain(c), soup_cookie_get_path(c), soup_cookie_get_name(c),
                               soup_cookie_get_value(c), soup_cookie_get_secure(c) != FALSE});
            }
            // The fields were copied into strings above, so the list and its cookies can go now.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            {
                // This lock ends before Done, which takes the same non-recursive mutex.
                std::lock_guard g((*w)->lock);
                (*w)->cookies = std::move(got);
            }
            (*w)->Done();
        }, keep);
    });
    wait->Await(timeoutMs);
    // After a timeout the callback may still be storing its result, so the copy is made under the
    // lock.
    std::lock_guard g(wait->lock);
    return wait->cookies;
}

void StoreSetCookies(const std::vector<std::pair<std::string, std::string>>& answered, int timeoutMs) {
    if (answered.empty() || !State().initialized || OnUiThread()) return;
    auto wait = std::make_shared<TWait>();
    // One answer is owed per entry: of three headers with one unparsable, one Done comes from the
    // loop and two from callbacks.
    wait->pending = static_cast<int>(answered.size());
    PostUi([wait, answered] {
        WebKitCookieManager* store = Store();
        for (const auto& [url, header] : answered) {
            GUri* origin = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
            SoupCookie* cookie = store && origin ? soup_cookie_parse(header.c_str(), origin) : nullptr;
            if (origin) g_uri_unref(origin);
            if (!cookie) {
                wait->Done();
                continue;
            }
            auto* keep = new std::shared_ptr<TWait>(wait);
            webkit_cookie_manager_add_cookie(store, cookie, nullptr, [](GObject* src, GAsyncResult* r, gpointer p) {
                std::unique_ptr<std::shared_ptr<TWait>> w(static_cast<std::shared_ptr<TWait>*>(p));
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(src), r, nullptr);
                (*w)->Done();
            }, keep);
            soup_cookie_free(cookie);
        }
    });
    wait->Await(timeoutMs);
}

}  // namespace engine::wk
