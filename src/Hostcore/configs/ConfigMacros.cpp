#include "Hostcore/configs/ConfigMacros.h"

#include <memory>
#include <mutex>

namespace {

// Never destroyed: the application frame clears the hook from its own destructor, which may run
// after this unit's statics would have gone at process exit.
struct ExpanderSlot {
    std::mutex lock;
    std::shared_ptr<const TConfigMacroExpander> expander;
};

ExpanderSlot& Slot() {
    static ExpanderSlot* slot = new ExpanderSlot;
    return *slot;
}

}  // namespace

void SetConfigMacroExpander(TConfigMacroExpander expander) {
    auto next = expander ? std::make_shared<const TConfigMacroExpander>(std::move(expander)) : nullptr;
    ExpanderSlot& s = Slot();
    std::lock_guard<std::mutex> guard(s.lock);
    s.expander = std::move(next);
}

std::string ExpandConfigMacros(const std::string& value) {
    std::shared_ptr<const TConfigMacroExpander> expander;
    {
        ExpanderSlot& s = Slot();
        std::lock_guard<std::mutex> guard(s.lock);
        expander = s.expander;
    }
    return expander ? (*expander)(value) : value;
}
