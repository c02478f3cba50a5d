#pragma once
// Type names scripts of this system use: HINST, HWND, PAnsiChar and the MakeIntAtom aliases.
#include "script/Classes.h"

const script::ImportSet& TPSImport_VarTypeDef();
