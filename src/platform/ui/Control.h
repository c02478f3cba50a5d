#pragma once
// Controls: TControl (a placed, visible thing inside a parent) and TWinControl (a control that
// can own a window handle, answer messages and hold children).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowProc.h"
#include "platform/ui/Component.h"
#include "platform/ui/UiTypes.h"

namespace ui {

class TWinControl;
class TBitmap32;
using TNotifyEvent = std::function<void(TComponent* sender)>;
using TMouseEvent = std::function<void(TComponent* sender, int x, int y)>;

class TControl : public TComponent {
    friend class TWinControl;

public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    // Bounds are readable from any thread.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TRect BoundsRect() const { return TRect::Bounds(left_, top_, width_, height_); }
    TRect ClientRect() const { return TRect::Bounds(0, 0, width_, height_); }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }

    bool Visible() const { return visible_; }
    // A disabled control (or form) takes no input; a form is disabled while another one is modal.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and every parent up to a form that is visible.
    bool Showing() const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(const std::string& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    void Click();     // as a click of the user
    void DblClick();
    void MouseDown(int x, int y);

    // The presenter's native object for this control; nullptr when headless.
    void* Native = nullptr;

    // Moves the control without asking its parent to lay out again (the parent's own layout).
    void SetBoundsNoRealign(int left, int top, int width, int height);

protected:
    virtual void Changed();  // tells the presenter
    TWinControl* parent_ = nullptr;
    std::atomic<int> left_{0}, top_{0}, width_{0}, height_{0};
    std::atomic<bool> visible_{true};
    bool enabled_ = true;

private:
    TAlign align_ = TAlign::alNone;
    std::string caption_;
    TColor color_ = clBtnFace;
    TColor fontColor_ = clBlack;
};

struct TCreateParams {
    std::string Caption;
    std::string WinClassName;
    std::uint32_t Style = 0;
    std::uint32_t ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = 0;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    const std::vector<TControl*>& Controls() const { return controls_; }

    // The window handle, made on first use (creation parameters asked then).
    HWND Handle();
    HWND HandleIfAllocated() const { return handle_; }
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded() { Handle(); }
    // A new native window: the old handle is destroyed, the creation parameters are asked again.
    // What the control holds stays: child controls keep their handles (now children of the new
    // one) and foreign widgets in its container stay in place with their state.
    void RecreateWnd();
    // True from the old handle's destruction to the new one's creation.
    bool Recreating() const { return recreating_; }
    void DestroyHandle();

    std::uint32_t Style() const { return style_; }
    std::uint32_t ExStyle() const { return exStyle_; }
    void SetStyle(std::uint32_t style);
    void SetExStyle(std::uint32_t exStyle);

    // The replaceable message procedure; by default it calls WndProc.
    std::function<void(TMessage&)> WindowProc;
    // Sends a message through WindowProc on the calling thread.
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    void AlignControls();
    void SetBounds(int left, int top, int width, int height) override;

    // Pixels of the control as shown (BGRA); headless: filled with its colour.
    void PaintTo(TBitmap32& bitmap);

    // The control that owns a handle of this process, or nullptr.
    static TWinControl* FromHandle(HWND hwnd);

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    // Default handling of every message.
    virtual void WndProc(TMessage& message);
    // True for this control's own messages whose parameters are pointers: refused when another
    // process sends them. The default names the classic pointer messages.
    virtual bool CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const;
    virtual void Resize() {}
    // Called after the handle was made (also after a re-creation).
    virtual void HandleCreated() {}

private:
    friend class TControl;
    class Adapter;
    void InsertControl(TControl* c);
    void RemoveControl(TControl* c);

    std::vector<TControl*> controls_;
    std::atomic<HWND> handle_{0};
    std::uint32_t style_ = 0, exStyle_ = 0;
    bool recreating_ = false;
    std::unique_ptr<Adapter> adapter_;
};

}  // namespace ui
