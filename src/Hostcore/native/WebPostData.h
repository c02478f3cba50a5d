#pragma once
// A body of bytes handed to plug-ins: the request's post data or the response's body, over one
// engine post-data element (empty, bytes, or a file read from disk).
#include <cstdio>
#include <functional>

#include "Hostcore/native/WebBase.h"
#include "engine/CefRequest.h"

class TWebPostData : public TWebBase<TWebPostData, IWebPostData> {
public:
    static constexpr TGUID kOwnIID = {0x5C1E0A31, 0x2B7D, 0x4C8E, {0x9A, 0x10, 0x44, 0x6D, 0x21, 0x0B, 0x7E, 0x02}};
    using TOnSetMimeType = std::function<void(const WideString&)>;

    // A file element is opened for reading at once; `setMimeType` (may be empty) hears the mime
    // type of every typed setter.
    TWebPostData(engine::CefRefPtr<engine::ICefPostDataElement> element, TOnSetMimeType setMimeType);
    ~TWebPostData() override;

    std::uint32_t GetSize() override;
    WideString GetS() override;
    bool GetB() override;
    double GetD() override;
    std::int32_t GetI() override;
    TDateTime GetDT() override;
    WideString GetJSON() override;
    void SetS(const WideString& Value) override;
    void SetB(bool Value) override;
    void SetD(double Value) override;
    void SetI(std::int32_t Value) override;
    void SetDT(TDateTime Value) override;
    void SetJSON(const WideString& Value) override;
    void Clear() override;
    void SetBytes(std::uint32_t size, const void* bytes) override;
    void SetBytesFromFile(const WideString& filename) override;
    std::uint32_t GetBytes(std::uint32_t size, void* bytes) override;
    void SaveBtyesToFile(const WideString& filename) override;

    // The framework's side: all bytes at once, and a body taken over without a copy.
    std::string Bytes();
    void TakeBytes(std::string bytes);

private:
    void CloseFile();
    void Store(const std::string& text, const char16_t* mimeType);

    std::uint32_t FByteCount = 0;
    engine::CefRefPtr<engine::ICefPostDataElement> FPostData;
    std::FILE* FFile = nullptr;
    TOnSetMimeType FSetMimeType;
};

// The text of the body setters and getters: decimal numbers with ".", dates "yyyy/mm/dd hh:nn:ss".
std::string FormatBodyFloat(double value);
std::string FormatBodyDateTime(TDateTime value);
// 0 (1899-12-30 00:00) when the text is not such a date.
TDateTime ParseBodyDateTime(std::string_view text);
