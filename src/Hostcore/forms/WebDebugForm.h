#pragma once
// TfrmWEBDebug: the window that holds a view's developer tools. The inspector is placed inside
// its DebugBrowser panel (made on first use, filling the client area); the window stays on top and
// belongs to the application window.
#include <string>

#include "engine/CefBrowser.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdControls.h"

class TfrmWEBDebug : public ui::TForm {
public:
    explicit TfrmWEBDebug(ui::TComponent* AOwner);
    ~TfrmWEBDebug() override;
    std::string ClassName() const override { return "TfrmWEBDebug"; }

    // The control the inspector fills; made on first use.
    ui::TPanel* DebugBrowser();
    bool HasDebugBrowser() const { return cefBrowser != nullptr; }

    // Puts the inspector of the given browser into DebugBrowser (again, when it is there already,
    // which reloads it) and shows the window in front. False without a display to place it in.
    bool ShowInspectorOf(engine::ICefBrowserHost& host);

protected:
    void CreateParams(ui::TCreateParams& params) override;

private:
    ui::TPanel* cefBrowser = nullptr;
};
