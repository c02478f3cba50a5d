// Start and end of the framework library: the web-login library comes with it and goes with it,
// the update library goes with it.
#include "Hostcore/update/RkAuthorize.h"
#include "Hostcore/update/WebLogin.h"

namespace {

__attribute__((constructor)) void FrameworkLibraryStart() {
    try {
        LoadCvWebLogin(WebLoginLibraryFile());
    } catch (...) {
    }
}

__attribute__((destructor)) void FrameworkLibraryEnd() {
    try {
        UnloadCvWebLogin();
        FreeRkAuthorize();
    } catch (...) {
    }
}

}  // namespace
