#pragma once
// Browser windows on the real engine in the test program, under Xvfb: the engine started once
// per process (file pages trusted; the offline hosts set by then answered by the views'
// handlers), and the set of a shown window of 500 x 300.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Hostcore/forms/ProcessEnd.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/startup/EngineApp.h"
#include "Hostcore/startup/EngineLibrary.h"
#include "platform/Modules.h"
#include "platform/ui/Presenter.h"
#include "shared/SharedRecords.h"

inline void StartViewEngine() {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    ASSERT_TRUE(ui::InitPresenter());
    SetEndProcessHookForTests([] {});
    const std::string built = platform::ProgramFolder();
    static engine::CefRefPtr<engine::ICefApp> app = NewCorvaneEngineApp();
    engine::TCefSettings settings = MakeEngineSettings(Tbrowser{}, built + "libHostcore.so");
    settings.renderInfo = MakeRenderInfo(GetPortico());
    settings.routedOrigins = RoutedOrigins(GetPortico());
    ASSERT_TRUE(LoadCefLibrary(built + "libcvengine.so", app.get(), settings));
    GetPortico().ControlParams.gIsUseCef = true;
    GetPortico().ControlParams.bIsPreRun = true;
}

inline TOpenNewFormSet ShownViewWindow() {
    TOpenNewFormSet s{};
    s.bNeedShow = 1;
    s.iWidth = 500;
    s.iHeight = 300;
    s.RunMode = TWebRunMode::RMAsAppForm;
    return s;
}
