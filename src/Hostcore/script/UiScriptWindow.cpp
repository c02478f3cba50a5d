/*
 * Connects the script engine's window and application interfaces to the ui layer. The window
 * wrappers hold plain pointers and do not delete their form.
 */
#include "Hostcore/script/UiScriptWindow.h"

#include <mutex>

#include "platform/Modules.h"

std::string TUiScriptApplication::ExeName() { return platform::ProgramPath(); }

std::shared_ptr<script::IScriptWindow> TUiScriptApplication::MainForm() {
    ui::TForm* f = ui::Application().MainForm();
    // Each call makes a new wrapper, so compare forms and not wrappers.
    return f ? std::make_shared<TUiScriptWindow>(f) : nullptr;
}

void InstallUiScriptSeam() {
    static std::once_flag once;
    // Each script manager constructed over a form comes here; later calls leave the installed
    // application and factory in place.
    std::call_once(once, [] {
        script::SetScriptApplication(std::make_shared<TUiScriptApplication>());
        // Forms a script creates belong to the application and live with it.
        script::SetScriptWindowFactory([] {
            auto* form = new ui::TForm(&ui::Application());
            return std::make_shared<TUiScriptWindow>(form);
        });
    });
}
