/*
 * Fetches a document by trying the caller's route, the registered scheme handlers and the built-in
 * roads in turn, then following redirects until a final answer arrives. Fetch loops over
 * FetchOnce, which picks the road for one address; handler objects are driven to a whole response
 * by RunResourceHandler, which blocks on a callback whenever the handler has nothing ready. The
 * router's lock guards its handler table and HTTP fetcher just long enough to copy them. Failure
 * and cancellation both surface as ECorvane.
 */
#include "engine/iecontrol/DocumentRouter.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "engine/iecontrol/DocumentUrl.h"
#include "engine/iecontrol/HttpDocumentFetcher.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

namespace iecontrol {
namespace {

const char* const kCancelled = "请求已取消";

// Lets a blocking fetch thread wait for a handler that answers through Cont or Cancel, possibly
// from another thread. The signal is latched under the mutex, so a Cont that arrives before Wait
// is not lost. Giving up is sticky: after one Cancel, later waits also answer false.
class TWaitCallback : public IResourceCallback {
public:
    void Cont() override { Signal(false); }
    void Cancel() override { Signal(true); }

    // Waits for the next Cont or Cancel; answers false when the handler gave up.
    bool Wait(IResourceHandler& handler, const TFetchCancelFlag& cancelled) {
        std::unique_lock<std::mutex> g(m_);
        while (!signalled_) {
            if (cancelled && cancelled->load()) {
                // The lock is released first because a handler may call the callback from inside
                // its Cancel, and Signal takes the same mutex.
                g.unlock();
                handler.Cancel();
                throw ECorvane(kCancelled);
            }
            // Setting the cancel flag does not wake the condition variable, so the wait runs in 20
            // ms slices and looks at the flag between them.
            cv_.wait_for(g, std::chrono::milliseconds(20));
        }
        // Consumes the signal, so the next Wait blocks until a new one comes.
        signalled_ = false;
        return !gaveUp_;
    }

private:
    void Signal(bool gaveUp) {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = true;
        gaveUp_ = gaveUp_ || gaveUp;
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool signalled_ = false;
    bool gaveUp_ = false;
};

std::string MimeForPath(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : platform::LowerAscii(path.substr(dot + 1));
    if (ext == "html" || ext == "htm") return "text/html";
    if (ext == "js") return "application/javascript";
    if (ext == "css") return "text/css";
    if (ext == "txt") return "text/plain";
    return "application/octet-stream";
}

TFetchResponse FetchFile(const TFetchRequest& request) {
    std::string path = FileUrlToPath(request.url);
    struct stat st {};
    // Directories and devices are refused here; opening alone would not tell them apart from a
    // file.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw ECorvane("文件不存在：" + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ECorvane("无法读取文件：" + path);
    std::ostringstream body;
    body << in.rdbuf();
    // The input stream is checked, not the output one: inserting an empty file's buffer sets the
    // fail bit on `body`, yet an empty file is a valid answer.
    if (in.bad()) throw ECorvane("无法读取文件：" + path);
    TFetchResponse r;
    r.status = 200;
    r.mimeType = MimeForPath(path);
    r.body = body.str();
    return r;
}

}  // namespace

TFetchResponse RunResourceHandler(IResourceHandler& handler, const TFetchRequest& request,
                                  const TFetchCancelFlag& cancelled, std::string& redirect) {
    // Shared, so a handler that keeps the callback can still signal it after this function has
    // thrown.
    auto callback = std::make_shared<TWaitCallback>();
    if (!handler.ProcessRequest(request, callback)) throw ECorvane("请求未被处理：" + request.url);
    if (!callback->Wait(handler, cancelled)) throw ECorvane("请求被取消：" + request.url);
    TFetchResponse response;
    // A negative length means unknown; the body then runs until ReadResponse answers false.
    std::int64_t length = -1;
    redirect.clear();
    handler.GetResponseHeaders(response, length, redirect);
    // A redirect's body is not read; the caller goes on to the new address.
    if (!redirect.empty()) return response;
    char buffer[16384];
    while (length < 0 || static_cast<std::int64_t>(response.body.size()) < length) {
        if (cancelled && cancelled->load()) {
            handler.Cancel();
            throw ECorvane(kCancelled);
        }
        int want = static_cast<int>(sizeof buffer);
        // Never asks past the announced length: for 20000 bytes, a full first read of 16384 leaves
        // 3616 to ask for.
        if (length >= 0) want = static_cast<int>(std::min<std::int64_t>(want, length - static_cast<std::int64_t>(response.body.size())));
        int got = 0;
        if (!handler.ReadResponse(buffer, want, got, callback)) break;
        // A count outside the requested range would make the append below read beyond the buffer.
        if (got < 0 || got > want) throw ECorvane("资源读取出错：" + request.url);
        // True with zero bytes means "not yet": wait for Cont, then ask again.
        if (got == 0) {
            if (!callback->Wait(handler, cancelled)) throw ECorvane("请求被取消：" + request.url);
            continue;
        }
        response.body.append(buffer, static_cast<size_t>(got));
    }
    if (response.status == 0) response.status = 200;
    return response;
}

// The key is stored in lower case because FetchOnce looks it up with UrlScheme's lower-case
// result.
void TDocumentRouter::RegisterSchemeHandler(const std::string& scheme, TResourceRoute factory) {
    std::lock_guard<std::mutex> g(lock_);
    if (factory)
        schemes_[platform::LowerAscii(scheme)] = std::move(factory);
    else
        schemes_.erase(platform::LowerAscii(scheme));
}

void TDocumentRouter::SetHttpFetcher(std::shared_ptr<IDocumentFetcher> fetcher) {
    std::lock_guard<std::mutex> g(lock_);
    http_ = std::move(fetcher);
}

TFetchResponse TDocumentRouter::FetchOnce(const TFetchRequest& request, const TResourceRoute& ownRoute,
                                          const TFetchCancelFlag& cancelled, std::string& redirect) const {
    redirect.clear();
    std::string scheme = UrlScheme(request.url);
    if (scheme == "about") {
        if (platform::LowerAscii(request.url) != "about:blank") throw ECorvane("无法打开地址：" + request.url);
        TFetchResponse r;
        r.status = 200;
        r.mimeType = "text/html";
        return r;
    }
    std::shared_ptr<IResourceHandler> handler;
    // The caller's route is asked first, even for http and file addresses; a null handler passes
    // the request on.
    if (ownRoute) handler = ownRoute(request);
    TResourceRoute factory;
    std::shared_ptr<IDocumentFetcher> http;
    {
        // Copies are taken so that factories and fetches run without the lock. A slow fetch then
        // does not block registration, and a fetcher replaced meanwhile lives until this call
        // ends.
        std::lock_guard<std::mutex> g(lock_);
        auto it = schemes_.find(scheme);
        if (it != schemes_.end()) factory = it->second;
        http = http_;
    }
    if (!handler && factory) {
        handler = factory(request);
        // Unlike the caller's route, a registered factory that gives no handler ends the request;
        // the built-in roads are not tried.
        if (!handler) throw ECorvane("无法打开地址：" + request.url);
    }
    if (handler) return RunResourceHandler(*handler, request, cancelled, redirect);
    if (scheme == "file") return FetchFile(request);
    if (scheme == "http" || scheme == "https") {
        if (!http) throw ECorvane("没有可用的HTTP客户端：" + request.url);
        return http->Fetch(request, cancelled);
    }
    throw ECorvane("无法打开地址：" + request.url);
}

TFetchResponse TDocumentRouter::Fetch(const TFetchRequest& request, const TResourceRoute& ownRoute,
                                      const TFetchCancelFlag& cancelled) const {
    TFetchRequest current = request;
    // Hop 0 is the original address, so hops 0 to 10 make eleven fetches and ten redirects.
    for (int hop = 0; hop <= 10; ++hop) {
        if (cancelled && cancelled->load()) throw ECorvane(kCancelled);
        std::string redirect;
        TFetchResponse r = FetchOnce(current, ownRoute, cancelled, redirect);
        if (redirect.empty()) {
            if (r.url.empty()) r.url = current.url;
            if (r.status == 0) r.status = 200;
            return r;
        }
        // The target may be relative, so it is resolved against the address that sent it. The rest
        // of the request is carried over unchanged.
        current.url = ResolveUrl(current.url, redirect);
    }
    throw ECorvane("重定向次数过多：" + request.url);
}

namespace {
std::mutex gRouterLock;
std::shared_ptr<TDocumentRouter> gRouter;

std::shared_ptr<TDocumentRouter> NewRouter() {
    auto router = std::make_shared<TDocumentRouter>();
    router->SetHttpFetcher(std::make_shared<THttpDocumentFetcher>());
    return router;
}
}  // namespace

std::shared_ptr<TDocumentRouter> GetDocumentRouter() {
    std::lock_guard<std::mutex> g(gRouterLock);
    if (!gRouter) gRouter = NewRouter();
    return gRouter;
}

void ResetDocumentRouterForTests() {
    std::lock_guard<std::mutex> g(gRouterLock);
    gRouter = NewRouter();
}

}  // namespace iecontrol
