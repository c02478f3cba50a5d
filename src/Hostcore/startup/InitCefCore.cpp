// The engine start of TPortico: engine globals, the library search and start, the web-login
// library's offline page.
#include <exception>

#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/startup/ClassRoom.h"
#include "Hostcore/startup/EngineApp.h"
#include "Hostcore/startup/EngineLibrary.h"
#include "Hostcore/update/WebLogin.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "platform/Process.h"
#include "shared/LogWriter.h"

namespace {

// The render process loads the framework library itself and starts it as an engine sub-process.
std::string FrameworkLibraryPath() {
    static int anchor;
    return platform::ModulePathOf(&anchor);
}

}  // namespace

bool TPortico::InitCefCore() {
    try {
        WriteLogLine("CurrentProcessId = " + std::to_string(platform::CurrentPid()) + " laodCEF！");
        platform::ForceDirectories(HostcoreFolder() + "plugins");
        engine::TCefSettings settings = MakeEngineSettings(ControlParams.Browser, FrameworkLibraryPath());
        settings.renderInfo = MakeRenderInfo(*this);
        settings.routedOrigins = RoutedOrigins(*this);
        // The engine keeps calling the application object for as long as the process runs.
        static engine::CefRefPtr<engine::ICefApp> app = NewCorvaneEngineApp();
        const bool usable = LoadCefLibraryDefault(ProgramFolderPath(), app.get(), settings);
        if (IsWebLoginLoaded())
            SetWebLoginOfflinePage("file://" + ProgramFolderPath() + "offLine/weblogin_offline.html");
        return usable;
    } catch (const std::exception& e) {
        WriteLogLine(e.what());
        return false;
    } catch (...) {
        return false;
    }
}

std::uint32_t TPortico::ReadRunningInstanceHandle() const {
    return ::ReadRunningInstanceHandle(HostcoreFolder(), ControlParams.gsFrameCode, ControlParams.gUseMutex);
}
