#pragma once
// The business actions' host in the running program: settings through the framework client,
// the context object's keys and addresses, other actions through the host's registry, notices
// to the message worker, the framework log.
#include <functional>
#include <string>

#include "Deskshell/BusinessHost.h"

// Where the context object's application id comes from (the context object sets it once it
// exists; until then the id is empty).
void SetBusinessAppIdSource(std::function<std::string()> source);

// The process's one host of the business actions.
IBusinessHost& BusinessHost();
