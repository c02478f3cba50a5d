#pragma once
// Small helpers shared by the HTTP client's tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "public/base/Http/HttpClient.h"

inline std::u16string U(const std::string& s) { return platform::Utf8ToUtf16(s); }
inline std::string A(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// A client with its defaults; the test holds the only reference.
inline TIntfPtr<THttpClient> NewClient() { return TIntfPtr<THttpClient>(new THttpClient()); }

// A folder of its own for each test, removed afterwards.
class TTempFolder {
public:
    TTempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-http-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TTempFolder() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Every test program of this folder keeps the current user's registry store in a folder of its
// own, so that the client's start-up never touches the real one.
class TPrivateConfigHome : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1); }

private:
    TTempFolder folder_;
};
