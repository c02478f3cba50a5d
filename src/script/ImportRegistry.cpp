// Registry: TRegistry over the registry store.
#include "script/Imports.h"
#include "script/Runtime.h"

namespace script {

namespace {

ImportSet* MakeRegistry() {
    auto* s = new ImportSet;
    s->units = {"Registry"};
    return s;
}

}  // namespace

const ImportSet& RegistryUnit() {
    static const ImportSet* s = MakeRegistry();
    return *s;
}

}  // namespace script
