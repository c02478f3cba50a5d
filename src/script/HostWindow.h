#pragma once
// The seam between scripts and the windows of the ui layer: the script's `Self` and
// `Application` are objects over these interfaces. Until the ui layer provides its own,
// headless ones keep the values scripts set.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "script/Value.h"

namespace script {

class IScriptWindow {
public:
    virtual ~IScriptWindow() = default;
    virtual std::string Caption() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual int Left() = 0;
    virtual int Top() = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual std::uint32_t Handle() = 0;
    virtual void Close() = 0;
    virtual void BringToFront() = 0;
};

class IScriptApplication {
public:
    virtual ~IScriptApplication() = default;
    virtual std::string Title() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string ExeName() = 0;
    virtual std::uint32_t Handle() = 0;
    virtual std::shared_ptr<IScriptWindow> MainForm() = 0;
    virtual void ProcessMessages() = 0;
    virtual void Terminate() = 0;
};

// Windows without a screen: they hold their properties and draw nothing.
class HeadlessScriptWindow : public IScriptWindow {
public:
    std::string Caption() override { return caption_; }
    void SetCaption(const std::string& c) override { caption_ = c; }
    int Left() override { return left_; }
    int Top() override { return top_; }
    int Width() override { return width_; }
    int Height() override { return height_; }
    void SetBounds(int l, int t, int w, int h) override { left_ = l, top_ = t, width_ = w, height_ = h; }
    bool Visible() override { return visible_; }
    void SetVisible(bool v) override { visible_ = v; }
    std::uint32_t Handle() override { return 0; }
    void Close() override { visible_ = false; }
    void BringToFront() override {}

private:
    std::string caption_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = false;
};

class HeadlessScriptApplication : public IScriptApplication {
public:
    std::string Title() override { return title_; }
    void SetTitle(const std::string& t) override { title_ = t; }
    std::string ExeName() override;
    std::uint32_t Handle() override { return 0; }
    std::shared_ptr<IScriptWindow> MainForm() override { return main_; }
    void ProcessMessages() override {}
    void Terminate() override { terminated = true; }
    void SetMainForm(std::shared_ptr<IScriptWindow> w) { main_ = std::move(w); }
    bool terminated = false;

private:
    std::string title_;
    std::shared_ptr<IScriptWindow> main_;
};

// The application object scripts see, and how `TForm.Create` makes a window.
std::shared_ptr<IScriptApplication> GetScriptApplication();
void SetScriptApplication(std::shared_ptr<IScriptApplication> app);  // null restores the headless one
void SetScriptWindowFactory(std::function<std::shared_ptr<IScriptWindow>()> factory);

// Script values over a window and the application.
Value WrapWindow(std::shared_ptr<IScriptWindow> window);
Value WrapApplication(std::shared_ptr<IScriptApplication> app);

}  // namespace script
