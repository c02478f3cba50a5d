/*
 * Stores a window's handle as decimal text under its class name, in a file per frame code;
 * gUseMutex picks the key.
 */
#include "Hostcore/forms/WindowHandleFile.h"

#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/IniFile.h"

void WriteWindowHandleFile(const std::string& windowClass, HWND handle) {
    const TControlParams& cp = GetPortico().ControlParams;
    platform::IniFile ini(HostcoreFolder() + "RkBrowser_" + cp.gsFrameCode + ".cfg");
    ini.WriteString(windowClass, cp.gUseMutex ? "MutexHandle" : "Handle", std::to_string(handle));
}
