#pragma once
// A temporary module folder, root and system drive for the native scheme, and requests driven
// through TWebNativeScheme as the engine drives it: process, headers, reads of a chosen size.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Hostcore/native/NativeUrl.h"
#include "engine/CefRequest.h"

struct TFetched {
    int status = 0;
    std::string text, mime, body, redirect;
    engine::TCefStringMultimap headers;
    int reads = 0;  // ReadResponse calls that delivered bytes
    std::string Header(const std::string& name) const;
};

struct TFetchOptions {
    std::string method = "GET";
    std::string referer = "native://public/index.html";  // "" = none
    int chunk = 64 * 1024;
    bool sync = false;  // no callback: everything runs on this thread, as a sub-request does
    std::string frameUrl;  // not empty: the request comes from a sub-frame showing this address
};

class NativeScheme : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the root ("public/a.txt"), module ("//x") or system drive ("c:/x").
    static void Write(const std::string& path, const std::string& bytes);
    // The absolute path of such a name.
    static std::string Place(const std::string& path);
    // A copy of the test plug-in (or another library) as <folder>/lib<Name>.so under the root.
    static void CopyLibrary(const std::string& from, const std::string& rootRelative);

    TFetched Fetch(const std::string& url, const TFetchOptions& options = {});
    TFetched Fetch(const std::string& url, const std::string& method) {
        TFetchOptions o;
        o.method = method;
        return Fetch(url, o);
    }

    static std::string sTemp, sRoot, sModule, sDrive;
};

// A text as one query value.
inline std::string UrlOf(const std::string& text) { return UrlEncodeUtf8(text); }

// A zip archive with the given (name, bytes) entries, deflated.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries);
// A gzip member of the bytes.
std::string Gzip(const std::string& bytes);
