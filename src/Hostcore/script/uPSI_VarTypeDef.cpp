/*
 * Gives scripts six type aliases: the two handle names stand for Cardinal, and the MakeIntAtom
 * names reach PChar through PAnsiChar. The set is built on the first call and shared afterwards.
 */
#include "Hostcore/script/uPSI_VarTypeDef.h"

namespace {

script::ImportSet* Make() {
    auto* s = new script::ImportSet;
    s->AddTypeAlias("HINST", "Cardinal");
    s->AddTypeAlias("HWND", "Cardinal");
    s->AddTypeAlias("PAnsiChar", "PChar");
    s->AddTypeAlias("MakeIntAtomA", "PAnsiChar");
    s->AddTypeAlias("MakeIntAtomW", "PAnsiChar");
    s->AddTypeAlias("MakeIntAtom", "PAnsiChar");
    return s;
}

}  // namespace

const script::ImportSet& TPSImport_VarTypeDef() {
    static const script::ImportSet* s = Make();
    return *s;
}
