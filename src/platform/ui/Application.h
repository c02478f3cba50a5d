#pragma once
// The application object and the screen: the main form and its showing, title and icon, the
// message loop, terminate, minimise and restore of the whole application, pending messages, the
// exception hook; the screen's size and work area, the forms in z-order and the active one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"

namespace ui {

class TApplication : public TWinControl {
public:
    TApplication();
    ~TApplication() override;

    // The application window: hidden, class "TApplication".
    HWND AppHandle();
    // A host may hand its own application window; 0 keeps the own one.
    void SetAppHandle(HWND hwnd);

    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* form) { mainForm_ = form; }
    // The first form made through CreateForm becomes the main form.
    template <typename T, typename... Args>
    T* CreateForm(Args&&... args) {
        T* form = new T(this, std::forward<Args>(args)...);
        if (!mainForm_) mainForm_ = form;
        return form;
    }
    bool ShowMainForm = true;

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title);
    TIcon& Icon() { return icon_; }
    bool HasIcon() const { return !icon_.Empty(); }

    // Shows the main form (unless ShowMainForm is off) and runs the loop until Terminate.
    // Without a main form it answers at once.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ProcessMessages();

    // Hides every visible form / shows them again ("minimise to the tray" and back).
    void Minimize();
    void Restore();
    bool Minimized() const { return minimized_; }
    void BringToFront();

    // Exceptions from handlers: OnException when set, else the line "Error:" + message on stderr.
    std::function<void(const std::string& message)> OnException;
    void HandleException(const std::string& message);

    // Application activation, for each window's application-event component.
    int AddActivateHandler(std::function<void(bool active)> handler);
    void RemoveActivateHandler(int id);
    void NotifyActivation(bool active);

protected:
    void CreateParams(TCreateParams& params) override;

private:
    std::string title_;
    TIcon icon_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool minimized_ = false;
    std::vector<TForm*> hiddenByMinimize_;
    HWND foreignHandle_ = 0;
    int nextHandler_ = 1;
    std::vector<std::pair<int, std::function<void(bool)>>> activateHandlers_;
};

// The process's application object, made on first use (thread-safe); tests may reset it.
TApplication& Application();
void ResetApplicationForTests();

class TScreen {
public:
    TRect ScreenRect() const;
    int Width() const { return ScreenRect().Width(); }
    int Height() const { return ScreenRect().Height(); }
    TRect WorkAreaRect() const;  // of the primary monitor

    // The monitors, the primary one marked (tests' monitors, the presenter's, or one made of the
    // screen and its work area).
    std::vector<TMonitor> Monitors() const;
    int MonitorCount() const { return static_cast<int>(Monitors().size()); }
    // The monitor holding the point, or the nearest one.
    TMonitor MonitorFromPoint(TPoint p) const;
    // The monitor with the largest part of the rectangle, or the nearest one.
    TMonitor MonitorFromRect(TRect r) const;
    // The monitor of a window of this process (the primary one for no such window).
    TMonitor MonitorFromWindow(HWND hwnd) const;

    // Whether a compositing manager runs, so that layered windows show their transparency;
    // headless: no.
    bool Composited() const;

    // Forms of this process, top of the z-order first.
    const std::vector<TForm*>& Forms() const { return forms_; }
    TForm* ActiveForm() const { return active_; }
    // The window with the keyboard focus (the active form's), 0 for none.
    HWND FocusedWindow() const;

    // Tests set the screen and work area; an empty rect returns to the presenter's or the default
    // (1280 x 1024, work area without a 40-pixel bar at the bottom).
    void SetMetricsForTests(TRect screen, TRect workArea);
    // Tests set the monitors; empty returns to the presenter's or the single default one.
    void SetMonitorsForTests(std::vector<TMonitor> monitors);

private:
    friend class TForm;
    void Add(TForm* f);
    void Remove(TForm* f);
    void Raise(TForm* f);
    void Lower(TForm* f);
    void PlaceBelow(TForm* f, TForm* above);
    void SetActive(TForm* f);

    std::vector<TForm*> forms_;
    TForm* active_ = nullptr;
    TRect testScreen_, testWork_;
    std::vector<TMonitor> testMonitors_;
};

TScreen& Screen();

// Mouse state, from the presenter or injected by tests.
TPoint GetCursorPos();
bool LeftMouseButtonDown();
void SetMouseForTests(std::function<TPoint()> position, std::function<bool()> leftDown);

}  // namespace ui
