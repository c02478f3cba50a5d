/*
 * Answers one request of the native scheme with a file, a zip entry or the result of a plug-in
 * call. ProcessRequest resolves the URL to a target and fills FResponse, on the spot or, for a
 * plug-in call with a callback, in queued work. GetResponseHeaders then takes status, headers and
 * body from it, and ReadResponse hands the body out piece by piece. Failures while the response is
 * being filled become error responses through Guarded, so the engine still gets an answer.
 */
#include "Hostcore/native/WebNativeScheme.h"

#include <cstring>

#include "Hostcore/native/NativeGzip.h"
#include "Hostcore/native/NativeMimeTypes.h"
#include "Hostcore/native/NativePluginCall.h"
#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/native/NativeTarget.h"
#include "Hostcore/native/NativeTrust.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/FileNames.h"

namespace {

WideString Text(const std::string& s) { return platform::Utf8ToUtf16(s); }

bool GzipEncoded(TWebResponse& response) { return response.Headers().GetEnumerate(u"Content-Encoding") == u"gzip"; }

// The raised text reaches the page as an error response, because the callers run inside Guarded.
std::string ReadFile(const std::string& path) {
    std::optional<std::string> bytes = platform::ReadWholeFile(path);
    if (!bytes) throw ECorvane("cannot read file [" + path + "]");
    return std::move(*bytes);
}

void ServeFile(const TNativeTarget& t, TWebResponse& response) {
    std::string bytes = ReadFile(t.Path);
    // Looks at the header that ProcessRequest has already set, so the header must be appended
    // before this call.
    if (GzipEncoded(response)) DecodeGzipInPlace(bytes);
    response.Body().TakeBytes(std::move(bytes));
    response.OK(u"");
}

void ServeZipEntry(const TNativeTarget& t, TWebResponse& response) {
    std::optional<std::string> bytes = NativeZipCache().Extract(t.Path, t.SubPath);
    if (!bytes) {
        response.Update(404, u"Not found");
        return;
    }
    // The entry's extension in its own letter case.
    const std::string name = platform::ExtractFileName(t.SubPath);
    // The extension keeps its dot: "a.tar.gz" gives ".gz", and a name without a dot gives an empty
    // one.
    const std::size_t dot = name.rfind('.');
    response.SetMimeType(Text(MimeTypeForExt(dot == std::string::npos ? std::string() : name.substr(dot), &response)));
    // Comes after the MIME lookup, which is handed the response as well and so can affect its
    // headers.
    if (GzipEncoded(response)) DecodeGzipInPlace(*bytes);
    response.Body().TakeBytes(std::move(*bytes));
    response.OK(u"");
}

}  // namespace

TWebNativeScheme::TWebNativeScheme(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                                   const std::string& schemeName, engine::CefRefPtr<engine::ICefRequest>, bool subRequest)
    : FFrame(std::move(frame)), FBrowser(std::move(browser)), FSubRequest(subRequest) {
    if (schemeName != "native") throw ECorvane("Assertion failure: the scheme is not native");
    TIntfPtr<IWebSession>::Adopt(NativeCommonSession());  // the first request makes the common session
}

// Needs FResponse to exist. Building the error text can itself throw, for instance when memory
// runs out, hence the inner try blocks: an exception leaving a noexcept function would end the
// process.
template <class F>
void TWebNativeScheme::Guarded(F&& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        try { FResponse->Error(Text(e.what())); } catch (...) {}
    } catch (...) {
        try { FResponse->Error(u""); } catch (...) {}
    }
}

bool TWebNativeScheme::ProcessRequest(engine::CefRefPtr<engine::ICefRequest> request,
                                      engine::CefRefPtr<engine::ICefCallback> callback) {
    // Tells who continues the engine: the queued work when true, the end of this method when
    // false. Exactly one of them may do so.
    bool queued = false;
    try {
        // Made before Guarded, which has nowhere to report without it; if even this fails, the
        // request is cancelled.
        FResponse = TIntfPtr<TWebResponse>(new TWebResponse);
    } catch (...) {
        if (callback) callback->Cancel();
        return true;
    }
    Guarded([&] {
        if (!request) throw ECorvane("no request");
        const std::string method = request->GetMethod();
        TNativeTarget target = ResolveNativeTarget(request->GetUrl(), method, [&] { return NativeRootPath(FBrowser); });
        // Drive-form and plug-in targets are the ones that depend on the requesting page. The test
        // stands before the branches on Kind, so a refusal replaces the target and takes the
        // ordinary refused path.
        const bool needsTrust = target.DriveForm || target.Kind == TNativeTargetKind::Plugin;
        if (needsTrust && !FSubRequest && !NativeRequestTrusted(FFrame, request)) target = RefusedTarget(403, "forbidden!");
        if (target.Kind == TNativeTargetKind::Refused) {
            FResponse->Update(target.Status, Text(target.StatusText));
            return;
        }
        if (target.Kind == TNativeTargetKind::Plugin) {
            FResponse->SetMimeType(Text(target.MimeType));
            TNativePluginCall call{target, request, FBrowser, FFrame, method};
            // Without a callback there is no way to continue later, so the plug-in runs on this
            // thread before the method returns.
            if (!callback) {
                CallNativePlugin(call, *FResponse);
                return;
            }
            // Keeps this handler, and with it FResponse, alive until the queued work has run.
            engine::CefRefPtr<TWebNativeScheme> self(this);
            queued = QueueNativePluginWork([self, call, callback] {
                // Guarded lets no exception out, so Cont is reached even when the plug-in call
                // fails. Cont comes last because the engine may ask for the headers as soon as it
                // is called.
                self->Guarded([&] { CallNativePlugin(call, *self->FResponse); });
                callback->Cont();
            });
            // Once the work is queued the response belongs to it; this thread may write to it only
            // when queueing was refused.
            if (!queued) FResponse->Update(503, u"server busy!");
            return;
        }
        FResponse->SetMimeType(Text(target.MimeType));
        if (target.Gzip) FResponse->Headers().Append(u"Content-Encoding", u"gzip");
        if (target.Kind == TNativeTargetKind::ZipEntry) ServeZipEntry(target, *FResponse);
        else ServeFile(target, *FResponse);
    });
    if (callback && !queued) callback->Cont();
    return true;
}

void TWebNativeScheme::GetResponseHeaders(engine::CefRefPtr<engine::ICefResponse> response, int64_t& responseLength,
                                          std::string& redirectUrl) {
    responseLength = 0;
    redirectUrl.clear();
    try {
        response->SetStatus(FResponse->GetStatus());
        response->SetStatusText(Utf8(FResponse->GetStatusText()));
        response->SetMimeType(Utf8(FResponse->GetMimeType()));
        if (FResponse->HasHeaders()) {
            engine::TCefStringMultimap headers;
            for (const auto& [k, v] : FResponse->Headers().Pairs()) headers.emplace_back(Utf8(k), Utf8(v));
            response->SetHeaderMap(headers);
        }
        // The length announced and the bytes delivered later come from this one copy, so they
        // agree.
        FResponseStream = FResponse->Body().Bytes();
        FStreamMade = true;
        responseLength = static_cast<int64_t>(FResponseStream.size());
        redirectUrl = Utf8(FResponse->GetRedirectUrl());
    } catch (...) {
        // Replaces whatever was set before the failure, and the emptied stream matches the length
        // of 0.
        response->SetStatus(500);
        response->SetStatusText("server error!");
        FResponseStream.clear();
        FStreamMade = true;
        responseLength = 0;
    }
}

bool TWebNativeScheme::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                                    engine::CefRefPtr<engine::ICefCallback> callback) {
    bytesRead = 0;
    try {
        // Covers a read that comes before the headers were asked for.
        if (!FStreamMade) {
            FResponseStream = FResponse->Body().Bytes();
            FStreamMade = true;
        }
        const std::size_t left = FResponseStream.size() - FStreamPos;
        // A negative request counts as 0. A body of 100 bytes read 64 at a time gives 64, then 36,
        // then 0, which ends the reading.
        const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(bytesToRead, 0)));
        if (n) std::memcpy(dataOut, FResponseStream.data() + FStreamPos, n);
        FStreamPos += n;
        bytesRead = static_cast<int>(n);
        if (n == 0) return false;  // the body is all delivered
    } catch (...) {
        return false;
    }
    if (callback) callback->Cont();
    return true;
}
