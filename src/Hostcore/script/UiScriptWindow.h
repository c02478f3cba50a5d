#pragma once
// The script seam over the ui layer: a form of the ui layer as a script's window, and the ui
// layer's application object as the script's `Application`.
#include <memory>

#include "platform/ui/Application.h"
#include "script/HostWindow.h"

class TUiScriptWindow : public script::IScriptWindow {
public:
    explicit TUiScriptWindow(ui::TForm* form) : form_(form) {}
    std::string Caption() override { return form_->Caption(); }
    void SetCaption(const std::string& caption) override { form_->SetCaption(caption); }
    int Left() override { return form_->Left(); }
    int Top() override { return form_->Top(); }
    int Width() override { return form_->Width(); }
    int Height() override { return form_->Height(); }
    void SetBounds(int left, int top, int width, int height) override { form_->SetBounds(left, top, width, height); }
    bool Visible() override { return form_->Visible(); }
    void SetVisible(bool visible) override { form_->SetVisible(visible); }
    std::uint32_t Handle() override { return form_->Handle(); }
    void Close() override { form_->Close(); }
    void BringToFront() override { form_->BringToFront(); }

private:
    ui::TForm* form_;
};

class TUiScriptApplication : public script::IScriptApplication {
public:
    std::string Title() override { return ui::Application().Title(); }
    void SetTitle(const std::string& title) override { ui::Application().SetTitle(title); }
    std::string ExeName() override;
    std::uint32_t Handle() override { return ui::Application().AppHandle(); }
    std::shared_ptr<script::IScriptWindow> MainForm() override;
    void ProcessMessages() override { ui::Application().ProcessMessages(); }
    void Terminate() override { ui::Application().Terminate(); }
};

// Makes the ui layer's application the one scripts see, and TForm.Create make ui forms.
void InstallUiScriptSeam();
