#pragma once
// The update road behind UpdateApp: installer boot, then the update library's three calls.
#include <string>

class TRkAuthorize;

struct TUpdateRequest {
    std::string programFolder;    // with a trailing "/"
    std::string programFileName;  // the running program's file name
    std::string title;            // the settings title, the update UI's product name
    std::string productCode;
    std::string version;
    std::string taxOfficeCode;
};

// True exactly when the library's online upgrade answered 0.
bool RunUpdateSequence(TRkAuthorize& authorize, const TUpdateRequest& request);
