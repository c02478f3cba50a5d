#pragma once
// TFormShadow: the soft shadow of a borderless window. A layered, non-activating window that the
// pointer passes through, 16 pixels larger than the followed form on every side and directly
// below it, showing a blurred frame and under the form a snapshot of its pixels. It follows the
// form through the form's message procedure (moves, size changes, window state, activation,
// showing), with one timer for the delayed start, the delayed snapshot and a watchdog.
// Without a compositing manager no shadow is shown (its transparent pixels would be black).
#include <cstdint>

#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Timer.h"

class TFormShadow : public ui::TForm {
public:
    explicit TFormShadow(ui::TComponent* AOwner);
    ~TFormShadow() override;
    std::string ClassName() const override { return "TFormShadow"; }

    bool Active() const { return FActive; }
    virtual void SetActive(bool Value);
    ui::TForm* ParentForm() const { return FForm; }
    virtual void SetParentForm(ui::TForm* Value);
    int ShadowOffset() const { return FShadowOffset; }
    virtual void SetShadowOffset(int Value);
    ui::TColor ShadowColor() const { return FShadowColor; }
    virtual void SetShadowColor(ui::TColor Value);
    int BlurAmount() const { return FBlurAmount; }
    virtual void SetBlurAmount(int Value) { FBlurAmount = Value; }

    // The frame is built anew at the next size change; the shadow is placed and shown now.
    void ResetShadow();
    void SetShowdownPos(int x, int y, bool bForceShow, std::uint32_t flags);
    // The constant alpha from the form; unless called from inside, the layered content too.
    void AdjustBlendMasks(bool CalledFromInternal);

    // The layered window's content and the constant alpha it is shown with.
    const ui::TBitmap32& BlendBitmap() const { return FBlendBmp; }
    std::uint8_t SourceConstantAlpha() const { return FSourceConstantAlpha; }

protected:
    void CreateParams(ui::TCreateParams& params) override;
    void WndProc(ui::TMessage& message) override;
    void Notification(ui::TComponent* component, bool removing) override;

    virtual void FormWindowProc(ui::TMessage& message);
    virtual void FormSizeChanged(ui::TMessage& message);
    virtual void BuildShadow(int w, int h);
    virtual void RefreshShadow(std::uint32_t flags);
    virtual void ActivateTimerTick();
    virtual void PaintTimerTick();
    virtual void UpdateFormImage();
    virtual void RestartPaintTimer();

private:
    void CallSavedWndProc(ui::TMessage& message);
    bool FormShowing() const;
    void OnFormPosChanging(const ui::WINDOWPOS& pos);
    void OnFormPosChanged(const ui::WINDOWPOS& pos);
    void CheckFormAlive();
    void ShowShadowWindow(bool show);
    void PlaceShadowAt();
    void PlaceShadowFor(int x, int y);
    void ApplyShowFlag();
    void SetShadowWindowPos(int x, int y, int cx, int cy, ui::UINT flags);
    void StartTimer(unsigned intervalMs, void (TFormShadow::*handler)());

    ui::TForm* FForm = nullptr;
    std::uint32_t FShowFlag = ui::SWP_SHOWWINDOW;
    bool FActive = false;
    bool FPreActive = false;
    ui::TTimer* FUpdateShadowTimer = nullptr;
    int FShadowOffset = 0;
    ui::TColor FShadowColor = ui::clBlack;
    std::function<void(ui::TMessage&)> FSavedWndProc;
    ui::TColor FFormTransColor = 0;
    ui::TBitmap32 FBlendBmp;
    ui::TBitmap32 FBuferBmp;
    std::uint8_t FSourceConstantAlpha = 255;
    bool FNeedRebuildBlend = true;
    ui::TBitmap32 FFormBmp;
    int FpreWidth = 0, FPreHeight = 0;
    bool FNeedCheckedWnd = false;
    ui::HWND FcurWndWnd = 0;
    bool FIsRoundWindow = false;
    int FBlurAmount = 2;
};
