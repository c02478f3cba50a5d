#pragma once
// The answer a native request builds: status, texts, mime type, headers, body, redirect.
#include <memory>

#include "Hostcore/native/WebPostData.h"
#include "Hostcore/native/WebStringMap.h"

class TWebResponse : public TWebBase<TWebResponse, IWebResponse> {
public:
    static constexpr TGUID kOwnIID = {0x5C1E0A31, 0x2B7D, 0x4C8E, {0x9A, 0x10, 0x44, 0x6D, 0x21, 0x0B, 0x7E, 0x03}};

    WideString GetRedirectUrl() override { return FRedirectUrl; }
    std::int32_t GetStatus() override { return FStatus; }
    WideString GetStatusText() override { return FStatusText; }
    WideString GetMimeType() override { return *FMimeType; }
    WideString GetHeader(const WideString& name) override;
    IWebStringMap* GetHeaderMap() override;
    IWebPostData* GetBody() override;
    void SetRedirectUrl(const WideString& Value) override { FRedirectUrl = Value; }
    void SetStatus(std::int32_t Value) override { FStatus = Value; }
    void SetStatusText(const WideString& Value) override { FStatusText = Value; }
    void SetMimeType(const WideString& Value) override { *FMimeType = Value; }
    void Assign(IWebResponse* AResponse) override;
    bool IsOK() override { return FStatus >= 200 && FStatus <= 299; }
    void OK(const WideString& StatusText) override;
    void Error(const WideString& StatusText) override;
    void BadRequest(const WideString& StatusText) override;
    void RedirectTo(const WideString& Url, std::int32_t Status) override;
    void Update(std::int32_t Status, const WideString& StatusText) override;
    void UpdateFmt(std::int32_t Status, const WideString& StatusText, const TConstArray& Args) override;

    // The framework's side, made on first use like the interface's getters.
    TWebStringMap& Headers();
    TWebPostData& Body();
    bool HasHeaders() const { return static_cast<bool>(FHeaderMap); }

private:
    std::int32_t FStatus = 0;
    WideString FStatusText;
    // Shared with the body's notification, which may outlive this response.
    std::shared_ptr<WideString> FMimeType = std::make_shared<WideString>();
    TIntfPtr<IWebPostData> FBody;
    TIntfPtr<IWebStringMap> FHeaderMap;
    WideString FRedirectUrl;
};

// The status text of UpdateFmt: StatusText formatted with Args (%s, %d, %x, %f and the like).
std::string FormatStatusText(const std::string& format, const TConstArray& args);
