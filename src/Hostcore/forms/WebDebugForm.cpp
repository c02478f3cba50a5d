#include "Hostcore/forms/WebDebugForm.h"

#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"

TfrmWEBDebug::TfrmWEBDebug(ui::TComponent* AOwner) : ui::TForm(AOwner) {
    SetCaption("调试窗口");
    SetFormStyle(ui::TFormStyle::fsStayOnTop);
    SetPosition(ui::TPosition::poScreenCenter);
    SetColor(ui::clBtnFace);
    SetFontColor(0);
    SetBounds(Left(), Top(), 1237, 441);
}

// The panel is a child component of the form and goes with it; the engine lets go of the
// inspector's view when its container goes.
TfrmWEBDebug::~TfrmWEBDebug() = default;

void TfrmWEBDebug::CreateParams(ui::TCreateParams& params) {
    ui::TForm::CreateParams(params);
    params.WndParent = ui::Application().AppHandle();
}

ui::TPanel* TfrmWEBDebug::DebugBrowser() {
    if (!cefBrowser) {
        cefBrowser = new ui::TPanel(this);
        cefBrowser->SetParent(this);
        cefBrowser->SetAlign(ui::TAlign::alClient);
    }
    return cefBrowser;
}

bool TfrmWEBDebug::ShowInspectorOf(engine::ICefBrowserHost& host) {
    ui::TPanel* panel = DebugBrowser();
    Show();
    BringToFront();
    ui::TPresenter* presenter = ui::GetPresenter();
    void* container = presenter ? presenter->ContainerWidget(*panel) : nullptr;
    if (!container) return false;
    host.ShowDevToolsIn(container);
    return true;
}
