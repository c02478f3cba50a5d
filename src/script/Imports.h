#pragma once
// The import units, each in a file of its own.
#include <string>
#include <vector>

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

namespace script {
// Replaces the lines of a TStrings object (raises for any other value).
void SetStringsItems(const Value& strings, const std::vector<std::string>& items);
}  // namespace script
