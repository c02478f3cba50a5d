#pragma once
// The import units, each in a file of its own.
#include "script/Classes.h"

namespace script {

const ImportSet& StandardRoutines();  // strings, maths, dates, variants
const ImportSet& SysUtilsUnit();      // files and folders
const ImportSet& ClassesUnit();       // TStrings, TStringList, TList, streams
const ImportSet& FormsUnit();         // TApplication, TForm over the host window seam
const ImportSet& DialogsUnit();       // ShowMessage, MessageDlg over the message-box sink
const ImportSet& RegistryUnit();      // TRegistry over the registry store
const ImportSet& AcceptedUnits();     // ComObj, Controls, DB, StdCtrls, Mask

}  // namespace script
