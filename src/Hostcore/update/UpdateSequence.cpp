/*
 * Runs the update steps in a fixed order and lets only the last one, the online upgrade, decide
 * the result; failure codes from the earlier steps are ignored.
 */
#include "Hostcore/update/UpdateSequence.h"

#include "Hostcore/update/InstallerBoot.h"
#include "Hostcore/update/RkAuthorize.h"
#include "platform/FileNames.h"
#include "shared/KeyValueText.h"

bool RunUpdateSequence(TRkAuthorize& authorize, const TUpdateRequest& request) {
    StartInstallerBoot();

    std::string params = "ShowUpdateUI=1;";
    authorize.Initialize(params);

    params = SetKeyValueA("ShowUpdateUI=1;", "ProductName", request.title);
    authorize.RegBackgroundUpdate(request.programFolder, request.programFileName,
                                  request.programFolder + platform::MapFileName("Hostcore.dll"), params);

    // Built afresh, because the call before may have replaced params with the library's answer.
    params = "mainProductID=" + request.productCode + ";SWJG_DM=" + request.taxOfficeCode + ";";
    return authorize.UpgradeOnline(request.productCode, request.productCode + "=V" + request.version, "", params) == 0;
}
