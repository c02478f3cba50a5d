// The update road behind UpdateApp. The adapter of the outside update library is not in the tree
// yet; until it is, the update answers as it does when that library is missing.
#include "Hostcore/portico/OnlineUpdate.h"

#include "Hostcore/portico/Portico.h"

bool TPortico::RunOnlineUpdate() { return false; }

std::string GetTaxOfficeCode() {
    std::string code = "1" + GetPortico().ControlParams.AreaCode + std::string(30, '0');
    return code.substr(0, 11);
}
