#pragma once
// Forms with the semantics the browser windows rely on: bounds and window state, visibility,
// modal show with a result, close query and close, owner, z-order and activation, style bits
// with re-creation of the native window when the border style changes, hit testing, opacity and
// layered content, and the create/show/resize/activate/close events.
#include <functional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Keyboard.h"

namespace ui {

class TForm;
using TCloseEvent = std::function<void(TComponent* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TComponent* sender, bool& canClose)>;
using TKeyEvent = std::function<void(TComponent* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TComponent* sender, char16_t& key)>;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // The class name the window table records (forms of the system name their own class).
    virtual std::string ClassName() const { return "TForm"; }

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);  // re-creates the native window
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }

    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);
    // The bounds the window returns to from maximised or minimised.
    TRect NormalBounds() const { return normalBounds_; }

    void SetVisible(bool visible) override;
    void SetCaption(const std::string& caption) override;
    void SetBounds(int left, int top, int width, int height) override;

    // A window (of any of the user's processes) that the form is shown inside, as a child at
    // its bounds; 0: a window of its own. Setting it makes the native window anew.
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND parent);

    // The monitor that holds most of the window (of its normal bounds while maximised or minimised).
    TMonitor Monitor() const;
    // The window asks for attention (FlashWindow) until it is activated.
    bool Flashing() const { return flashing_; }

    // Runs a nested loop until ModalResult is set or the form closes; answers ModalResult.
    // Meanwhile the other visible, enabled forms are disabled, the form stays above its owner (the
    // owning form, else the active one, else the main form), and afterwards the form that was
    // active gets the focus back. A form freed while it runs answers mrCancel.
    TModalResult ShowModal();
    // The form a running modal show stays above; nullptr otherwise.
    TForm* ModalOwner() const { return modalOwner_; }
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r);
    bool Modal() const { return modal_; }

    // Close query, then the close event's action (hide by default, free, minimise, nothing).
    void Close();
    // Frees the form from the message loop, after the current message.
    void Release();
    virtual bool CloseQuery();

    // Activation and z-order among this process's forms.
    void BringToFront();
    void SendToBack();
    void SetFocus();
    bool Active() const;
    // Places the form directly below `insertAfter` (0: top; HWND_TOPMOST/HWND_NOTOPMOST change
    // the top-most state), moves and sizes it unless the flags say not to, and shows or hides.
    void SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

    bool AlphaBlend() const { return alphaBlend_; }
    std::uint8_t AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlend(bool on, std::uint8_t value = 255);
    bool TransparentColor() const { return transparentColor_; }
    TColor TransparentColorValue() const { return transparentColorValue_; }
    void SetTransparentColor(bool on, TColor value = 0);
    bool DoubleBuffered = false;
    // The content of a layered window: premultiplied pixels and a constant alpha over them.
    void UpdateLayered(const TBitmap32& bitmap, std::uint8_t constantAlpha);
    const TBitmap32& LayeredBitmap() const { return layered_; }

    int Constraints_MinWidth = 0;
    int Constraints_MinHeight = 0;

    TNotifyEvent OnShow, OnHide, OnResize, OnActivate, OnDeactivate;
    // Keys reach these when the form itself has the focus, and with KeyPreview also while an
    // embedded view has it (before the view; a handler that sets the key to 0 takes it).
    bool KeyPreview = false;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    static TForm* FromHandle(HWND hwnd);

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
    void Resize() override;
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void Activated(bool active);
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char16_t& key);

private:
    friend class TApplication;
    friend bool FlashWindow(HWND hwnd, bool invert);
    friend bool DeliverKey(TForm& form, const TKeyInput& input);
    bool KeysReachHandlers() const { return KeyPreview || !keyForeignFocus_; }
    void HandleKeyMessage(TMessage& m);
    friend class TScreen;
    void SendPosMessages(int x, int y, int cx, int cy, UINT flags, HWND insertAfter);
    void PlaceForState();

    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    TFormStyle formStyle_ = TFormStyle::fsNormal;
    TPosition position_ = TPosition::poDesigned;
    TWindowState windowState_ = TWindowState::wsNormal;
    TRect normalBounds_;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    void* modalLoop_ = nullptr;
    bool* modalAlive_ = nullptr;
    TForm* modalOwner_ = nullptr;
    bool flashing_ = false;
    HWND parentWindow_ = 0;
    bool keyForeignFocus_ = false;
    bool keyTaken_ = false;
    bool alphaBlend_ = false;
    std::uint8_t alphaBlendValue_ = 255;
    bool transparentColor_ = false;
    TColor transparentColorValue_ = 0;
    bool shownOnce_ = false;
    bool closing_ = false;
    TBitmap32 layered_;
};

// Makes a form of this process ask for attention (invert true) or stop asking (false); answers
// whether it asked before. With a display this is the window's urgency hint.
bool FlashWindow(HWND hwnd, bool invert);

}  // namespace ui
