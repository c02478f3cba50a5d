/*
 * Keeps the links between components, so that a destructor first tells the linked components, then
 * deletes what it owns, and last leaves its own owner's list.
 */
#include "platform/ui/Component.h"

#include <algorithm>

namespace ui {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->owned_.push_back(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    std::vector<TComponent*> listeners;
    // Moved out first, because the callbacks may change notified_ while the loop runs.
    listeners.swap(notified_);
    for (TComponent* c : listeners) {
        c->RemoveFreeNotification(this);
        c->Notification(this, true);
    }
    // Owned components go last-made first.
    while (!owned_.empty()) {
        TComponent* c = owned_.back();
        owned_.pop_back();
        // With the owner cleared, the child's destructor does not call RemoveOwned on the list
        // being emptied here.
        c->owner_ = nullptr;
        delete c;
    }
    if (owner_) owner_->RemoveOwned(this);
}

// A repeated call adds nothing, and a null or self link is ignored.
void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    if (std::find(notified_.begin(), notified_.end(), other) == notified_.end()) notified_.push_back(other);
    // Both directions, so that whichever goes first the other forgets it.
    if (std::find(other->notified_.begin(), other->notified_.end(), this) == other->notified_.end())
        other->notified_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    notified_.erase(std::remove(notified_.begin(), notified_.end(), other), notified_.end());
}

void TComponent::RemoveOwned(TComponent* c) { owned_.erase(std::remove(owned_.begin(), owned_.end(), c), owned_.end()); }

}  // namespace ui
