/*
 * Adds owned sub-items to menus and records each popup before handing it to the presenter, if
 * there is one.
 */
#include "platform/ui/Menus.h"

#include "platform/ui/Presenter.h"

namespace ui {

TMenuItem* TMenuItem::Add(std::string caption) {
    items_.push_back(std::make_unique<TMenuItem>(std::move(caption)));
    // Stays valid while more items are added, until Clear.
    return items_.back().get();
}

void TPopupMenu::Popup(int x, int y) {
    lastPopup_ = {x, y};
    ++popupCount_;
    if (TPresenter* p = GetPresenter()) p->PopupMenu(*this, lastPopup_);
}

}  // namespace ui
