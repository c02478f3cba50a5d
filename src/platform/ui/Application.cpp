/*
 * Holds what the user interface has once per process: the application object, the screen and the
 * mouse queries. The application hooks into the platform layer's error and icon callbacks, runs
 * and ends the message loop, and hides and restores the forms as a group. The screen keeps the
 * forms in stacking order, front first, and knows the active one; a change of active form goes
 * from there to the forms and, when none was active before, on to the application's activation
 * handlers. Metrics, monitors and mouse state come from test values if set, else from the
 * presenter, else from fixed defaults.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/AppIcon.h"
#include "platform/MessageLoop.h"
#include "platform/Window.h"
#include "platform/ui/Presenter.h"

namespace ui {

// ---- TApplication ----

TApplication::TApplication() : TWinControl(nullptr) {
    visible_ = false;
    // Both callbacks capture `this`, so the destructor has to take them back before the object
    // goes.
    platform::SetDispatchErrorHandler([this](const std::string& message) { HandleException(message); });
    platform::SetAppIconLoader([this](const std::string& file) {
        icon_.LoadFromFile(file);
        return true;
    });
}

TApplication::~TApplication() {
    platform::SetAppIconLoader({});
    platform::SetDispatchErrorHandler({});
    // Forms first (they look at the application while they go), then the own window.
    while (!Components().empty()) delete Components().back();
}

void TApplication::CreateParams(TCreateParams& params) {
    // The base class fills in its values first; the lines below then replace some of them.
    TWinControl::CreateParams(params);
    params.WinClassName = "TApplication";
    params.Caption = title_;
    params.Style = WS_POPUP;
}

// A handle set with SetAppHandle takes precedence over the own window; setting 0 goes back to the
// own one.
HWND TApplication::AppHandle() { return foreignHandle_ ? foreignHandle_ : Handle(); }

void TApplication::SetAppHandle(HWND hwnd) { foreignHandle_ = hwnd; }

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    // Without a window the text is only kept, and CreateParams uses it as the caption once the
    // window is made.
    if (HandleAllocated()) platform::SetWindowText(HandleIfAllocated(), title);
}

void TApplication::Run() {
    if (!mainForm_) return;
    if (ShowMainForm && !mainForm_->Visible()) mainForm_->Show();
    // Showing the main form can run code that calls Terminate. The loop is then not entered at
    // all.
    if (terminated_) return;
    platform::RunMessageLoop();
}

void TApplication::Terminate() {
    // The flag covers a call made before Run reaches the loop; the next line ends a loop that is
    // running.
    terminated_ = true;
    platform::QuitMainLoop(0);
}

void TApplication::ProcessMessages() { platform::ProcessPendingMessages(); }

void TApplication::Minimize() {
    if (minimized_) return;
    minimized_ = true;
    hiddenByMinimize_.clear();
    // Collected before any form is hidden, so hiding cannot disturb the walk. Forms that were
    // hidden already are left out, and Restore will not show them.
    for (TForm* f : Screen().Forms())
        if (f->Visible()) hiddenByMinimize_.push_back(f);
    for (TForm* f : hiddenByMinimize_) f->Hide();
    NotifyActivation(false);
}

void TApplication::Restore() {
    if (!minimized_) return;
    minimized_ = false;
    std::vector<TForm*> forms;
    // Empties the member before any form is shown, so code that runs from Show can minimize again
    // and fill it anew.
    forms.swap(hiddenByMinimize_);
    const auto& live = Screen().Forms();
    // Goes from back to front, so the form that was in front is shown last. A form destroyed in
    // the meantime is missing from the live list, and its old pointer is only compared, never
    // followed.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if (std::find(live.begin(), live.end(), *it) != live.end()) (*it)->Show();
}

void TApplication::BringToFront() {
    if (mainForm_ && mainForm_->Visible()) {
        mainForm_->BringToFront();
        mainForm_->SetFocus();
    }
}

void TApplication::HandleException(const std::string& message) {
    // A handler replaces the default output on stderr; it is not called in addition to it.
    if (OnException) {
        OnException(message);
        return;
    }
    std::fprintf(stderr, "Error:%s\n", message.c_str());
}

// Answers a number because std::function objects cannot be compared; the number is what
// RemoveActivateHandler looks for.
int TApplication::AddActivateHandler(std::function<void(bool)> handler) {
    int id = nextHandler_++;
    activateHandlers_.emplace_back(id, std::move(handler));
    return id;
}

void TApplication::RemoveActivateHandler(int id) {
    activateHandlers_.erase(std::remove_if(activateHandlers_.begin(), activateHandlers_.end(),
                                           [id](const auto& h) { return h.first == id; }),
                            activateHandlers_.end());
}

void TApplication::NotifyActivation(bool active) {
    // Because of the copy, a handler that is removed during a round is still called in that round.
    auto handlers = activateHandlers_;  // a handler may remove itself
    for (auto& [id, h] : handlers) h(active);
}

namespace {
std::mutex gAppLock;
TApplication* gApp = nullptr;
}  // namespace

TApplication& Application() {
    std::lock_guard<std::mutex> g(gAppLock);
    // The constructor runs with the mutex held, so nothing in it may call Application(): the mutex
    // is not recursive.
    if (!gApp) gApp = new TApplication();
    return *gApp;
}

void ResetApplicationForTests() {
    TApplication* app;
    {
        std::lock_guard<std::mutex> g(gAppLock);
        app = gApp;
        gApp = nullptr;
    }
    // Deleted after the lock is released, since code that runs during destruction may call
    // Application(), which takes the same mutex.
    delete app;
    // Empty rectangles, lists and functions count as not set, so these calls bring back the real
    // values.
    Screen().SetMetricsForTests({}, {});
    Screen().SetMonitorsForTests({});
    SetMouseForTests({}, {});
}

// ---- TScreen ----

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

TRect TScreen::ScreenRect() const {
    // A width above 0 marks the test rectangle as set.
    if (testScreen_.Width() > 0) return testScreen_;
    if (TPresenter* p = GetPresenter()) return p->ScreenRect();
    return TRect::Bounds(0, 0, 1280, 1024);
}

TRect TScreen::WorkAreaRect() const {
    if (testWork_.Width() > 0) return testWork_;
    if (TPresenter* p = GetPresenter()) return p->WorkArea();
    TRect s = ScreenRect();
    // With neither test values nor a presenter, 40 rows at the bottom are left out: the default
    // screen of 1280 by 1024 gives a work area that ends at 984.
    return TRect{s.Left, s.Top, s.Right, s.Bottom - 40};
}

void TScreen::SetMetricsForTests(TRect screen, TRect workArea) {
    testScreen_ = screen;
    testWork_ = workArea;
}

bool TScreen::Composited() const {
    TPresenter* p = GetPresenter();
    return p && p->Composited();
}

void TScreen::SetMonitorsForTests(std::vector<TMonitor> monitors) { testMonitors_ = std::move(monitors); }

// Never answers an empty list, which the monitor searches below depend on when they take the first
// element.
std::vector<TMonitor> TScreen::Monitors() const {
    if (!testMonitors_.empty()) return testMonitors_;
    // A test screen also switches off the presenter's monitors, so that the one monitor built at
    // the end agrees with the test size.
    if (testScreen_.Width() <= 0)
        if (TPresenter* p = GetPresenter())
            if (auto m = p->Monitors(); !m.empty()) return m;
    return {TMonitor{0, ScreenRect(), WorkAreaRect(), true}};
}

namespace {

long long Overlap(TRect a, TRect b) {
    long long w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
    long long h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
    // Both sides must be positive: for rectangles apart in both directions, -10 times -20 would
    // otherwise pass as an area of 200.
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to a rectangle (0 inside).
long long Distance(TRect r, TPoint p) {
    // Right and Bottom lie just outside the rectangle. With Right at 1280, X = 1279 is inside and
    // X = 1280 is 1 away.
    long long dx = p.X < r.Left ? r.Left - p.X : (p.X >= r.Right ? p.X - r.Right + 1 : 0);
    long long dy = p.Y < r.Top ? r.Top - p.Y : (p.Y >= r.Bottom ? p.Y - r.Bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// Needs a non-empty list. On equal distance the earlier monitor wins.
TMonitor Nearest(const std::vector<TMonitor>& all, TPoint p) {
    const TMonitor* best = &all.front();
    for (const auto& m : all)
        if (Distance(m.BoundsRect, p) < Distance(best->BoundsRect, p)) best = &m;
    return *best;
}

}  // namespace

TMonitor TScreen::MonitorFromPoint(TPoint p) const { return Nearest(Monitors(), p); }

// Picks the monitor that shares the largest area. A rectangle from 1000 to 1400 and 200 high
// covers 280 * 200 = 56000 on a monitor ending at 1280 and 120 * 200 = 24000 on its right
// neighbour, so the first one wins.
TMonitor TScreen::MonitorFromRect(TRect r) const {
    auto all = Monitors();
    const TMonitor* best = nullptr;
    long long most = 0;
    for (const auto& m : all)
        if (long long o = Overlap(m.BoundsRect, r); o > most) {
            most = o;
            best = &m;
        }
    if (best) return *best;
    // An empty rectangle or one outside every monitor has no overlap; the monitor nearest to its
    // centre is taken.
    return Nearest(all, {r.Left + r.Width() / 2, r.Top + r.Height() / 2});
}

TMonitor TScreen::MonitorFromWindow(HWND hwnd) const {
    // Only forms of this process can be placed exactly. Other handles get the primary monitor, or
    // the first if none is marked so.
    if (TForm* f = TForm::FromHandle(hwnd)) return f->Monitor();
    for (const auto& m : Monitors())
        if (m.Primary) return m;
    return Monitors().front();
}

HWND TScreen::FocusedWindow() const { return active_ ? active_->HandleIfAllocated() : 0; }

// A new form starts at the back of the stacking order until something raises it.
void TScreen::Add(TForm* f) { forms_.push_back(f); }

void TScreen::Remove(TForm* f) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end());
    // Keeps the active pointer from outliving the form's place in the list.
    if (active_ == f) active_ = nullptr;
}

void TScreen::Raise(TForm* f) {
    auto it = std::find(forms_.begin(), forms_.end(), f);
    if (it == forms_.end()) return;
    forms_.erase(it);
    // Top-most forms stay above the others.
    auto pos = forms_.begin();
    // With T1 and T2 top-most, raising B in [T1, T2, A, B] gives [T1, T2, B, A]. A top-most form
    // goes to the very front.
    if (f->FormStyle() != TFormStyle::fsStayOnTop)
        while (pos != forms_.end() && (*pos)->FormStyle() == TFormStyle::fsStayOnTop) ++pos;
    forms_.insert(pos, f);
}

void TScreen::Lower(TForm* f) {
    auto it = std::find(forms_.begin(), forms_.end(), f);
    if (it == forms_.end()) return;
    forms_.erase(it);
    forms_.push_back(f);
}

void TScreen::PlaceBelow(TForm* f, TForm* above) {
    if (!above || above == f) return;
    auto it = std::find(forms_.begin(), forms_.end(), f);
    if (it == forms_.end()) return;
    forms_.erase(it);
    // Searched only after the erase, which shifts the positions. PlaceBelow(A, B) turns [A, B, C]
    // into [B, A, C]; if `above` is not listed, the form goes to the back.
    auto at = std::find(forms_.begin(), forms_.end(), above);
    forms_.insert(at == forms_.end() ? at : at + 1, f);
}

void TScreen::SetActive(TForm* f) {
    if (f == active_) return;
    TForm* old = active_;
    bool appWasActive = old != nullptr;
    // Set before the forms are told, so code that runs from Activated sees the new state, and a
    // nested call for the same form returns at once.
    active_ = f;
    if (old) old->Activated(false);
    if (f) {
        Raise(f);
        if (TPresenter* p = GetPresenter(); p && f->HandleAllocated()) p->Activate(*f);
        f->Activated(true);
        // Moving from one form to another does not concern the application's handlers; they hear
        // only of the step from no active form to one.
        if (!appWasActive) Application().NotifyActivation(true);
    }
}

// ---- mouse ----

namespace {
// Guards the two functions below. An empty one means that the presenter is asked.
std::mutex gMouseLock;
std::function<TPoint()> gMousePos;
std::function<bool()> gMouseDown;
}  // namespace

TPoint GetCursorPos() {
    // Copied under the lock and called after it is released, so the function may itself call
    // SetMouseForTests without blocking.
    std::function<TPoint()> f;
    {
        std::lock_guard<std::mutex> g(gMouseLock);
        f = gMousePos;
    }
    if (f) return f();
    if (TPresenter* p = GetPresenter()) return p->CursorPos();
    return {};
}

bool LeftMouseButtonDown() {
    std::function<bool()> f;
    {
        std::lock_guard<std::mutex> g(gMouseLock);
        f = gMouseDown;
    }
    if (f) return f();
    if (TPresenter* p = GetPresenter()) return p->LeftButtonDown();
    return false;
}

// Each function is replaced on its own; passing an empty one returns that query to the presenter.
void SetMouseForTests(std::function<TPoint()> position, std::function<bool()> leftDown) {
    std::lock_guard<std::mutex> g(gMouseLock);
    gMousePos = std::move(position);
    gMouseDown = std::move(leftDown);
}

}  // namespace ui
