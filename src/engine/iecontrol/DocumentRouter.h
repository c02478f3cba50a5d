#pragma once
// Where the document engine's requests go: a control's own route first (the view's request
// routing), then the handlers registered per scheme ("native"), then the built-in roads: about:blank,
// local files, and http(s) through the HTTP fetcher once one is set.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/iecontrol/ResourceHandler.h"

namespace iecontrol {

// Set by the control when the fetch is no longer wanted (Stop, a newer navigation, the control's end).
using TFetchCancelFlag = std::shared_ptr<std::atomic<bool>>;

// A blocking fetcher of whole responses; throws ECorvane when the address cannot be fetched.
class IDocumentFetcher {
public:
    virtual ~IDocumentFetcher() = default;
    virtual TFetchResponse Fetch(const TFetchRequest& request, const TFetchCancelFlag& cancelled) = 0;
};

class TDocumentRouter {
public:
    // scheme in any case; an empty factory removes the scheme's handler.
    void RegisterSchemeHandler(const std::string& scheme, TResourceRoute factory);
    // The http(s) road; none set leaves http(s) addresses unanswered (an error).
    void SetHttpFetcher(std::shared_ptr<IDocumentFetcher> fetcher);

    // Blocking; runs on a fetch thread. Follows up to 10 redirects. Throws ECorvane on failure
    // (also when cancelled); an answer with a status of 400 or more is returned as it is.
    TFetchResponse Fetch(const TFetchRequest& request, const TResourceRoute& ownRoute,
                         const TFetchCancelFlag& cancelled) const;

private:
    TFetchResponse FetchOnce(const TFetchRequest& request, const TResourceRoute& ownRoute,
                             const TFetchCancelFlag& cancelled, std::string& redirect) const;
    mutable std::mutex lock_;
    std::map<std::string, TResourceRoute> schemes_;
    std::shared_ptr<IDocumentFetcher> http_;
};

// The process's router (made on first use, http(s) through the HTTP client); tests reset it. Fetches in flight keep theirs.
std::shared_ptr<TDocumentRouter> GetDocumentRouter();
void ResetDocumentRouterForTests();

// Drives one handler to its whole response (exposed for the adapter's own tests).
TFetchResponse RunResourceHandler(IResourceHandler& handler, const TFetchRequest& request,
                                  const TFetchCancelFlag& cancelled, std::string& redirect);

}  // namespace iecontrol
