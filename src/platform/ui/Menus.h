#pragma once
// Popup menus: items with caption, image, enabled/visible state, click handler and sub-items;
// Popup shows the menu at a screen point (GTK with a display; headless it only records it).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace ui {

class TMenuItem {
public:
    explicit TMenuItem(std::string caption = {}) : Caption(std::move(caption)) {}
    std::string Caption;  // "-" is a separator line
    int ImageIndex = -1;
    bool Enabled = true;
    bool Visible = true;
    bool Default = false;  // the item a double click on the tray icon runs
    std::intptr_t Tag = 0;
    TNotifyEvent OnClick;

    TMenuItem* Add(std::string caption);
    const std::vector<std::unique_ptr<TMenuItem>>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Item(int i) const { return items_.at(static_cast<std::size_t>(i)).get(); }
    void Clear() { items_.clear(); }
    bool IsLine() const { return Caption == "-"; }
    void Click() {
        if (Enabled && OnClick) OnClick(nullptr);
    }

private:
    std::vector<std::unique_ptr<TMenuItem>> items_;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner) : TComponent(owner) {}
    TMenuItem Items;
    bool AutoPopup = true;  // opened by a right click on what it belongs to
    void Popup(int x, int y);
    // Where the last Popup showed the menu (also headless).
    TPoint LastPopupPoint() const { return lastPopup_; }
    int PopupCount() const { return popupCount_; }

private:
    TPoint lastPopup_;
    int popupCount_ = 0;
};

}  // namespace ui
