// Start-up of InitWebCore: the settings (gathered once per process), the engine or the IE
// stand-in, the native scheme, the class-room rule.
#include "Hostcore/browser/BrowserResourceRouting.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/startup/ClassRoom.h"
#include "Hostcore/startup/IeFeatureControls.h"
#include "Hostcore/startup/PendingEngineUnits.h"
#include "platform/Modules.h"

bool TPortico::initsystem() {
    if (!SettingsGathered()) LoadSettings();
    // An engine that cannot be found, loaded or started leaves the IE stand-in; the published
    // "Core" keeps the configured engine.
    if (ControlParams.gIsUseCef) ControlParams.gIsUseCef = InitCefCore();
    if (ControlParams.gIsUseCef) RegisterNativeScheme(ProgramFolderPath());
    else SetIeFeatureControls();
    // A view may run on the document engine with the engine there too (a window that asks for IE).
    RegisterDocumentNativeScheme(ProgramFolderPath());
    InstallNativeSchemeHooks();
    InstallResourceRouting();
    if (ControlParams.gUserCorvaneClassRoom && !ClaimClassRoom(ControlParams, platform::ProgramPath(), HostcoreFolder()))
        return false;
    return true;
}
