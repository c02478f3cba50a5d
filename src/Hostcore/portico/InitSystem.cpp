// Start-up of InitWebCore. The browser engine's loader is not in the tree yet; until it is, the
// engine counts as one that cannot start, and the IE stand-in takes over.
#include "Hostcore/portico/Portico.h"
#include "platform/Process.h"
#include "shared/LogWriter.h"

bool TPortico::initsystem() {
    if (!FbSettingsGathered) LoadSettings();
    if (ControlParams.gIsUseCef) {
        WriteLogLine("CurrentProcessId = " + std::to_string(platform::CurrentPid()) + " laodCEF！");
        ControlParams.gIsUseCef = false;
    }
    return true;
}
