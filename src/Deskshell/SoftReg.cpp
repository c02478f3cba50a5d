/*
 * Records the program's folder, file name, title, product code and version under one registry key
 * of the current user. A registry failure ends in a debug line, and the caller goes on.
 */
#include "Deskshell/SoftReg.h"

#include "Deskshell/FrameworkClient.h"
#include "Deskshell/ProtectedSettings.h"
#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "platform/ui/Application.h"

void CheckSoftReg(const std::string& programPath) {
    const std::string productCode = HostSetting("DyncConfig", "DyncParams", "ProductCode", "NULL");
    const std::size_t slash = programPath.find_last_of('/');
    // The folder keeps its final slash: "/opt/app/host" splits into "/opt/app/" and "host".
    // Without a slash the folder is empty and the whole path is the file name.
    const std::string folder = slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    // The application object's title; without one, the program's name, as a classic title is.
    std::string title = ui::Application().Title();
    if (title.empty()) title = fileName;
    try {
        platform::Registry registry(platform::RegHive::CurrentUser);
        const std::string key = "SOFTWARE\\Corvane\\" + productCode;
        // Values follow one by one, so a failure midway leaves the earlier ones written.
        registry.CreateKey(key);
        registry.WriteString(key, "InstalledPath", folder);
        registry.WriteString(key, "PID", productCode);
        registry.WriteString(key, "Name", title);
        registry.WriteString(key, "Version", HostSetting("Portico", "System", "ver", "1.0"));
        registry.WriteString(key, "FileName", fileName);
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("CheckSoftReg: ") + e.what());
    }
}
