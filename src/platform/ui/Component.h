#pragma once
// Ownership as the forms expect it: an owner frees what it owns; a component can ask to be told
// when another one goes away.
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return owned_; }

    // `other` gets Notification(this, true) when this component is freed.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    std::string Name;
    std::intptr_t Tag = 0;

protected:
    virtual void Notification(TComponent* component, bool removing) {}
    bool Destroying() const { return destroying_; }

private:
    void RemoveOwned(TComponent* c);

    TComponent* owner_;
    std::vector<TComponent*> owned_;
    std::vector<TComponent*> notified_;
    bool destroying_ = false;
};

}  // namespace ui
