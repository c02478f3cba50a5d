#pragma once
// The business actions' host in the running program: settings through the framework client,
// other actions through the host's registry, notices to the message worker, the framework log.
#include <functional>
#include <string>

#include "Deskshell/BusinessHost.h"

// The routines of the context object the actions use; until the context object sets them they
// answer empty.
struct TBusinessContextRoutines {
    std::function<std::string()> AppID;
    std::function<std::string()> GetProductKey;
    std::function<std::string()> GetMsgProductKey;
    std::function<std::string()> GetTaxCalendarURL;
};
void SetBusinessContextRoutines(TBusinessContextRoutines routines);

// The process's one host of the business actions.
IBusinessHost& BusinessHost();
