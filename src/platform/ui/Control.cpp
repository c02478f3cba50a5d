/*
 * Places controls inside parents, reports their changes to the presenter and gives windowed
 * controls a native handle on first use. Setting a value that is already current does nothing;
 * moving, showing or aligning a control can also make its parent lay out its children again. A
 * window message enters through the adapter, goes to Perform, then to the replaceable WindowProc
 * and by default to WndProc. A map shared by all windowed controls, guarded by a lock, leads from
 * a handle back to its control.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/Window.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Presenter.h"

namespace ui {

namespace {

// Guards the map below. Handles() takes no lock itself, so its callers hold this one while they
// use the map.
std::mutex gHandlesLock;
std::unordered_map<HWND, TWinControl*>& Handles() {
    static std::unordered_map<HWND, TWinControl*> map;
    return map;
}

}  // namespace

// ---- TControl ----

TControl::TControl(TComponent* owner) : TComponent(owner) { InitPresenter(); }

TControl::~TControl() {
    if (TPresenter* p = GetPresenter()) p->ControlRemoved(*this);
    if (parent_) parent_->RemoveControl(this);
}

// Leaves the old parent before joining the new one; RemoveControl also clears parent_. Both
// parents lay out again, since an aligned child frees space in one and takes it in the other. Null
// just detaches the control.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        TWinControl* old = parent_;
        old->RemoveControl(this);
        old->AlignControls();
    }
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        parent_->AlignControls();
    }
    Changed();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    SetBoundsNoRealign(left, top, width, height);
    // The parent may overrule the bounds just set: an alTop control keeps its new height, but its
    // left, top and width come from the layout.
    if (parent_ && align_ != TAlign::alNone) parent_->AlignControls();
}

void TControl::SetBoundsNoRealign(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed();
    // The layout skips hidden children, so the siblings must take over the freed space or give it
    // back.
    if (parent_ && align_ != TAlign::alNone) parent_->AlignControls();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed();
}

bool TControl::Showing() const {
    if (!visible_) return false;
    // Climbs the parents recursively; a control without a parent depends on its own flag alone.
    return parent_ ? parent_->Showing() : true;
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_) parent_->AlignControls();
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Changed();
}

void TControl::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TControl::SetFontColor(TColor color) {
    if (color == fontColor_) return;
    fontColor_ = color;
    Changed();
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(int x, int y) {
    if (OnMouseDown) OnMouseDown(this, x, y);
}

void TControl::Changed() {
    if (TPresenter* p = GetPresenter()) p->ControlChanged(*this);
}

// ---- TWinControl ----

class TWinControl::Adapter : public platform::WindowProc {
public:
    explicit Adapter(TWinControl* owner) : owner_(owner) {}
    LRESULT WndProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return owner_->Perform(msg, wParam, lParam);
    }
    bool CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const override {
        return owner_->CarriesPointer(msg, wParam, lParam);
    }
    // Calls the base class by name. Going through the override above would return to the control,
    // whose default asks here again, without end.
    bool ClassicPointer(UINT msg, WPARAM wParam, LPARAM lParam) const {
        return platform::WindowProc::CarriesPointer(msg, wParam, lParam);
    }

private:
    TWinControl* owner_;
};

TWinControl::TWinControl(TComponent* owner) : TControl(owner), adapter_(std::make_unique<Adapter>(this)) {
    // WndProc is virtual, so an override in a derived class is reached through this default as
    // well.
    WindowProc = [this](TMessage& m) { WndProc(m); };
}

TWinControl::~TWinControl() {
    // The window goes while adapter_ still exists, because destroying it sends messages through
    // the adapter.
    DestroyHandle();
    // Children go with their parent.
    while (!controls_.empty()) {
        // Read afresh from the back on each pass, since every delete shortens controls_ and would
        // invalidate an iterator.
        TControl* c = controls_.back();
        delete c;  // its destructor takes it out of controls_
    }
}

void TWinControl::InsertControl(TControl* c) { controls_.push_back(c); }

void TWinControl::RemoveControl(TControl* c) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    if (c->parent_ == this) c->parent_ = nullptr;
}

HWND TWinControl::Handle() {
    if (handle_ == 0) CreateWnd();
    return handle_;
}

void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = Caption();
    params.WinClassName = "TWinControl";
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    if (Parent()) {
        params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        // Handle() makes the parent's window if it has none yet, so windows come into being from
        // the top of the tree down.
        params.WndParent = Parent()->Handle();
    }
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    platform::WindowParams wp;
    wp.className = params.WinClassName;
    wp.title = params.Caption;
    // The style decides what WndParent means: the containing window for a child, the owner window
    // for a top-level one.
    if (params.Style & WS_CHILD) wp.parent = params.WndParent;
    else wp.owner = params.WndParent;
    // Made hidden and shown only further down, once the handle is registered and the presenter
    // knows about it.
    wp.visible = false;
    HWND h = platform::CreateWindow(wp, adapter_.get());
    style_ = params.Style;
    exStyle_ = params.ExStyle;
    // CreateParams may be overridden and change the bounds, so the final ones are copied back.
    // They are stored directly, without a presenter call or a new layout.
    left_ = params.X;
    top_ = params.Y;
    width_ = params.Width;
    height_ = params.Height;
    {
        std::lock_guard<std::mutex> g(gHandlesLock);
        Handles()[h] = this;
    }
    handle_ = h;
    if (TPresenter* p = GetPresenter()) p->HandleCreated(*this);
    if (Visible() && (!Parent() || Parent()->Showing())) platform::ShowWindow(h, platform::SW_SHOW);
    HandleCreated();
}

void TWinControl::DestroyWnd() {
    HWND h = handle_;
    if (h == 0) return;
    // The presenter hears of it while handle_ is still set. The map entry also outlives
    // DestroyWindow, so FromHandle still finds the control during the destruction messages.
    if (TPresenter* p = GetPresenter()) p->HandleDestroyed(*this);
    platform::DestroyWindow(h);  // WM_DESTROY reaches the procedure first
    {
        std::lock_guard<std::mutex> g(gHandlesLock);
        Handles().erase(h);
    }
    handle_ = 0;
}

void TWinControl::DestroyHandle() { DestroyWnd(); }

void TWinControl::RecreateWnd() {
    if (!HandleAllocated()) return;
    // Resets the flag on every way out, an exception from CreateWnd included.
    struct Flag {
        bool& on;
        explicit Flag(bool& f) : on(f) { on = true; }
        ~Flag() { on = false; }
    } flag{recreating_};
    DestroyWnd();
    CreateWnd();
    // Only direct children that already have a handle are moved; deeper ones follow their own
    // parent, and the rest get the new handle as parent when theirs is made.
    for (TControl* c : controls_)
        if (auto* wc = dynamic_cast<TWinControl*>(c); wc && wc->HandleAllocated())
            platform::SetParent(wc->HandleIfAllocated(), handle_);
}

void TWinControl::SetStyle(std::uint32_t style) {
    if (style == style_) return;
    style_ = style;
    if (TPresenter* p = GetPresenter(); p && HandleAllocated()) p->StyleChanged(*this);
}

void TWinControl::SetExStyle(std::uint32_t exStyle) {
    if (exStyle == exStyle_) return;
    exStyle_ = exStyle;
    if (TPresenter* p = GetPresenter(); p && HandleAllocated()) p->StyleChanged(*this);
}

LRESULT TWinControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    // An emptied WindowProc falls back to WndProc, so messages are still answered.
    if (WindowProc) WindowProc(m);
    else WndProc(m);
    return m.Result;
}

void TWinControl::WndProc(TMessage& m) {
    switch (m.Msg) {
        case platform::WM_NCHITTEST: m.Result = HTCLIENT; break;
        // A non-zero result means the background needs no more erasing; for WM_MOUSEACTIVATE, 1 is
        // MA_ACTIVATE, which activates the window and keeps the click.
        case WM_ERASEBKGND: m.Result = 1; break;
        case WM_MOUSEACTIVATE: m.Result = 1; break;
        default: m.Result = 0; break;
    }
}

bool TWinControl::CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const {
    // The position messages point at a WINDOWPOS record.
    if (msg == WM_WINDOWPOSCHANGING || msg == WM_WINDOWPOSCHANGED) return true;
    return adapter_->ClassicPointer(msg, wParam, lParam);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    // Compared before the base call, which overwrites the old size. A pure move skips the layout,
    // as children are placed relative to this control.
    bool resized = width != Width() || height != Height();
    TControl::SetBounds(left, top, width, height);
    if (resized) {
        AlignControls();
        Resize();
    }
}

// Hands out the client area edge by edge, each child shrinking what is left for the next. In 300 x
// 200, an alTop child 30 high gets 300 x 30, an alLeft child 50 wide then gets 50 x 170 at (0,
// 30), and alClient gets 250 x 170 at (50, 30). Within one alignment, the order in controls_
// decides; alNone children are left alone.
void TWinControl::AlignControls() {
    TRect r = ClientRect();
    auto place = [](TControl* c, int l, int t, int w, int h) {
        if (auto* wc = dynamic_cast<TWinControl*>(c)) {
            bool resized = w != wc->Width() || h != wc->Height();
            // SetBounds would call this parent's AlignControls again from inside its own loop, so
            // the child's inner layout and Resize are run by hand when its size changes.
            wc->SetBoundsNoRealign(l, t, w, h);
            if (resized) {
                wc->AlignControls();
                wc->Resize();
            }
        } else {
            c->SetBoundsNoRealign(l, t, w, h);
        }
    };
    for (TAlign a : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
        for (TControl* c : controls_) {
            if (c->Align() != a || !c->Visible()) continue;
            switch (a) {
                case TAlign::alTop:
                    place(c, r.Left, r.Top, r.Width(), c->Height());
                    r.Top += c->Height();
                    break;
                case TAlign::alBottom:
                    place(c, r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
                    r.Bottom -= c->Height();
                    break;
                case TAlign::alLeft:
                    place(c, r.Left, r.Top, c->Width(), r.Height());
                    r.Left += c->Width();
                    break;
                case TAlign::alRight:
                    place(c, r.Right - c->Width(), r.Top, c->Width(), r.Height());
                    r.Right -= c->Width();
                    break;
                case TAlign::alClient:
                    // Edge children can use up more than there is: two side children of 60 in a
                    // width of 100 leave -20, which becomes 0.
                    place(c, r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
                    break;
                default: break;
            }
        }
    }
}

void TWinControl::PaintTo(TBitmap32& bitmap) {
    // Without a presenter, without a handle or when the grab fails, the bitmap becomes a plain
    // opaque fill.
    if (TPresenter* p = GetPresenter(); p && HandleAllocated() && p->GrabPixels(*this, bitmap)) return;
    bitmap.SetSize(std::max(0, Width()), std::max(0, Height()));
    bitmap.Fill(Color(), 255);
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
    std::lock_guard<std::mutex> g(gHandlesLock);
    auto it = Handles().find(hwnd);
    return it == Handles().end() ? nullptr : it->second;
}

}  // namespace ui
