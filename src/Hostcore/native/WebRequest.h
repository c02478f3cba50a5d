#pragma once
// The request a plug-in answers: a view of the engine request, valid until the plug-in call
// ends; sub-requests to neighbouring native addresses.
#include <mutex>

#include "Hostcore/native/WebPostData.h"
#include "Hostcore/native/WebStringMap.h"
#include "engine/CefBrowser.h"
#include "engine/CefRequest.h"

class TWebRequest : public TWebBase<TWebRequest, IWebRequest> {
public:
    static constexpr TGUID kOwnIID = {0x5C1E0A31, 0x2B7D, 0x4C8E, {0x9A, 0x10, 0x44, 0x6D, 0x21, 0x0B, 0x7E, 0x04}};
    // Redirects (301, 302) a sub-request follows before it answers the last one as it came.
    static constexpr int kMaxRedirects = 20;

    TWebRequest(engine::CefRefPtr<engine::ICefRequest> ARequest, engine::CefRefPtr<engine::ICefBrowser> ABrowser,
                engine::CefRefPtr<engine::ICefFrame> AFrame, const std::string& AParams);

    WideString GetUrl() override;
    TURLParts GetURLParts() override { return FURLParts; }
    WideString GetContentType() override;
    WideString GetParam(const WideString& name) override;
    WideString GetParamStr() override { return FParamStr; }
    IWebStringMap* GetParamMap() override;
    WideString GetMethod() override;
    WideString GetSubPath() override { return FSubPath; }
    IWebPostData* GetBody() override;
    WideString GetHeader(const WideString& name) override;
    IWebStringMap* GetHeaderMap() override;
    void SetUrl(const WideString& Value) override;
    void SetURLParts(const TURLParts& Value) override { FURLParts = Value; }
    void SetParamStr(const WideString& Value) override { FParamStr = Value; }
    void SetMethod(const WideString& Value) override;
    void SetSubPath(const WideString& Value) override { FSubPath = Value; }
    WideString RelativeUrl(const WideString& AUrl) override;
    IWebRequest* New(const WideString& AMethod, const WideString& AUrl, const std::vector<WideString>& AHeaders,
                     bool ARelativeUrl) override;
    // Only requests made by the framework (this object's New) are performed.
    IWebResponse* Request(IWebRequest* ARequest) override;
    IWebResponse* Request(const WideString& AMethod, const WideString& AUrl, const std::vector<WideString>& AHeaders,
                          bool ARelativeUrl) override;
    bool IsValid() override;

    // The end of the plug-in call: the engine request is dropped, every later use raises.
    void Invalidate();
    engine::CefRefPtr<engine::ICefRequest> EngineRequest();

private:
    engine::CefRefPtr<engine::ICefRequest> Checked();

    std::mutex FLock;  // FValid and FRequest: a plug-in may keep the request on another thread
    bool FValid = true;
    TURLParts FURLParts;
    engine::CefRefPtr<engine::ICefRequest> FRequest;
    WideString FSubPath;
    TIntfPtr<IWebPostData> FBody;
    TIntfPtr<IWebStringMap> FHeaderMap;
    engine::CefRefPtr<engine::ICefFrame> FFrame;
    engine::CefRefPtr<engine::ICefBrowser> FBrowser;
    WideString FParamStr;
    TIntfPtr<IWebStringMap> FParamMap;
};
