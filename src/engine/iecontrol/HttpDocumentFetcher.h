#pragma once
// http(s) documents and scripts through the HTTP client: one client copy per fetch, so that
// fetches of several controls never share a client's last error.
#include "engine/iecontrol/DocumentRouter.h"

namespace iecontrol {

class THttpDocumentFetcher : public IDocumentFetcher {
public:
    // Blocking; a cancel is noticed once the client returns. Throws ECorvane with the client's
    // failure text (a status other than 200 and 206 is one).
    TFetchResponse Fetch(const TFetchRequest& request, const TFetchCancelFlag& cancelled) override;
};

}  // namespace iecontrol
