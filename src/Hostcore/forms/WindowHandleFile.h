#pragma once
// The class-room window handle file "RkBrowser_<frame code>.cfg" in the Hostcore folder, which
// the single-instance rule of a second instance reads.
#include <string>

#include "shared/SharedRecords.h"

void WriteWindowHandleFile(const std::string& windowClass, HWND handle);
