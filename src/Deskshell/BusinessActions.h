#pragma once
// The registration tables of the business action classes, "app", "msg" and "sys".
#include <vector>

#include "Deskshell/ActionDeclarations.h"
#include "Deskshell/BusinessHost.h"
#include "Deskshell/PushMessageClient.h"

// The three classes in their declaration order (TAccountSvr, TMessageCenter, TSys), their
// objects made over `host` and `client` (null: the push-message library's client at the time
// the "msg" object is made).
std::vector<TActionClassDecl> BusinessActionClasses(IBusinessHost& host, IPushMessageClient* client = nullptr);
// Appends them to the program's action classes, over the process's host and the push-message
// library's client; once only.
void DeclareBusinessActions();
