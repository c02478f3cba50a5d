/*
 * Keeps the process's single hub pointer: the first request makes the form, later ones get the
 * same, and the form's destructor clears the pointer so that no freed hub is answered.
 */
#include "Hostcore/forms/HubWindow.h"

#include "Hostcore/forms/MainForm.h"
#include "platform/ui/Application.h"

namespace {
TMainForm* gHub = nullptr;
}

TMainForm* HubWindow() { return gHub; }

TMainForm* CreateHubWindow(bool asMainForm) {
    if (gHub) return gHub;
    ui::TApplication& app = ui::Application();
    try {
        if (asMainForm) gHub = app.CreateForm<TMainForm>();
        else gHub = new TMainForm(&app);
    } catch (...) {
        gHub = nullptr;
    }
    return gHub;
}

void ForgetHubWindow(TMainForm* form) {
    if (gHub == form) gHub = nullptr;
}

void ResetHubWindowForTests() {
    delete gHub;
    gHub = nullptr;
}
