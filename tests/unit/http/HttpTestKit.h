#pragma once
// Small helpers shared by the HTTP client's tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/CodePage.h"
#include "public/base/Http/HttpClient.h"
#include "unit/platform_services/TempDir.h"

inline std::u16string U(const std::string& s) { return platform::Utf8ToUtf16(s); }
inline std::string A(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// A client with its defaults; the test holds the only reference.
inline TIntfPtr<THttpClient> NewClient() { return TIntfPtr<THttpClient>(new THttpClient()); }

// Every test program of this folder keeps the current user's registry store in a folder of its
// own, so that the client's start-up never touches the real one.
class TPrivateConfigHome : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }

private:
    TempDir folder_;
};
