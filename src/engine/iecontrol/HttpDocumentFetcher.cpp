/*
 * Turns one request into a blocking GET on a fresh clone of the shared HTTP client and repackages
 * the body and Content-Type as a TFetchResponse. Failure and cancellation both leave as ECorvane.
 */
#include "engine/iecontrol/HttpDocumentFetcher.h"

#include "engine/iecontrol/DocumentCharset.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "public/base/Http/HttpClient.h"
#include "public/base/Http/HttpHeader.h"

namespace iecontrol {

TFetchResponse THttpDocumentFetcher::Fetch(const TFetchRequest& request, const TFetchCancelFlag& cancelled) {
    TIntfPtr<IHttpClient> client = TIntfPtr<IHttpClient>::Adopt(GetHttpClient()->Clone());
    if (!client) throw ECorvane("没有可用的HTTP客户端：" + request.url);
    TIntfPtr<IHttpHeader> reqHeaders(new THttpHeader);
    TIntfPtr<IHttpHeader> resHeaders(new THttpHeader);
    if (!request.referrer.empty()) reqHeaders->Add(u"Referer", platform::Utf8ToUtf16(request.referrer));
    // body owns the stream; bytes is kept only to read the data back out, and is valid while body
    // lives.
    auto* bytes = new TBytesStream;
    TIntfPtr<IStream> body(bytes);
    bool ok = client->Get(platform::Utf8ToUtf16(request.url), reqHeaders.get(), resHeaders.get(), body.get());
    // Checked before ok, so a cancelled fetch reports the cancel even when the client failed too.
    if (cancelled && cancelled->load()) throw ECorvane("请求已取消");
    if (!ok) throw ECorvane(platform::Utf16ToUtf8(client->LastError()) + " " + request.url);
    TFetchResponse response;
    response.status = 200;
    response.url = request.url;
    std::string type = platform::Utf16ToUtf8(resHeaders->GetValueByName(u"Content-Type"));
    // Without a ';' the whole value is kept; "Text/HTML; charset=gbk" becomes "text/html".
    response.mimeType = platform::LowerAscii(type.substr(0, type.find(';')));
    response.charset = CharsetOfContentType(type);
    response.body = bytes->Bytes();
    return response;
}

}  // namespace iecontrol
