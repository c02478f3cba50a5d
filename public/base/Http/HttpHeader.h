#pragma once
// A header list: name/value pairs in order, names compared without regard to case, plus the
// status line and last-modified time of a response.
#include <string>
#include <utility>
#include <vector>

#include "public/base/Http/HttpClientIntf.h"

class THttpHeader : public TInterfacedObject<IHttpHeader> {
public:
    std::int32_t GetCount() override;
    std::u16string GetName(std::int32_t index) override;
    void SetName(std::int32_t index, const std::u16string& name) override;
    std::u16string GetValue(std::int32_t index) override;
    void SetValue(std::int32_t index, const std::u16string& value) override;
    std::int32_t Add(const std::u16string& name, const std::u16string& value) override;
    void Delete(std::int32_t index) override;
    void Clear() override;
    std::int32_t IndexOf(const std::u16string& name) override;
    void SetLastModified(TDateTime value) override;
    TDateTime GetLastModified() override;
    std::u16string GetValueByName(const std::u16string& name) override;
    void SetValueByName(const std::u16string& name, const std::u16string& value) override;
    std::u16string GetStatusLine() override;
    std::u16string GetRawText() override;
    // Replaces the list with the status line and header lines of a raw block.
    void LoadRawHeaders(const char* raw, std::int32_t reserved) override;
    void Assign(IHttpHeader* source) override;

private:
    bool Valid(std::int32_t index) const { return index >= 0 && index < static_cast<std::int32_t>(items_.size()); }

    std::vector<std::pair<std::u16string, std::u16string>> items_;
    std::u16string statusLine_;
    std::u16string rawText_;
    TDateTime lastModified_ = 0;
};
