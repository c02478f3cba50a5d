// The update road behind UpdateApp, over the adapter of the outside update library.
#include "Hostcore/portico/OnlineUpdate.h"

#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/update/RkAuthorize.h"
#include "Hostcore/update/UpdateSequence.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

bool TPortico::RunOnlineUpdate() {
    TUpdateRequest request;
    request.programFolder = ProgramFolderPath();
    request.programFileName = platform::ExtractFileName(platform::ProgramPath());
    request.title = ControlParams.sGlobalTitle;
    request.productCode = ControlParams.ProductCode;
    request.version = ControlParams.version;
    request.taxOfficeCode = GetTaxOfficeCode();
    return RunUpdateSequence(GetRkAuthorize(), request);
}

std::string GetTaxOfficeCode() {
    std::string code = "1" + GetPortico().ControlParams.AreaCode + std::string(30, '0');
    return code.substr(0, 11);
}
