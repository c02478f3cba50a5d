/*
 * Holds one replaceable expander for the process and passes configuration values through it.
 */
#include "Hostcore/configs/ConfigMacros.h"

#include <memory>
#include <mutex>

namespace {

std::mutex gExpanderLock;
std::shared_ptr<const TConfigMacroExpander> gExpander;

}  // namespace

void SetConfigMacroExpander(TConfigMacroExpander expander) {
    auto next = expander ? std::make_shared<const TConfigMacroExpander>(std::move(expander)) : nullptr;
    std::lock_guard<std::mutex> guard(gExpanderLock);
    gExpander = std::move(next);
}

std::string ExpandConfigMacros(const std::string& value) {
    std::shared_ptr<const TConfigMacroExpander> expander;
    {
        // Only the pointer is copied under the lock. The expander runs outside it, so it may call
        // back here without deadlock and survives being replaced meanwhile.
        std::lock_guard<std::mutex> guard(gExpanderLock);
        expander = gExpander;
    }
    return expander ? (*expander)(value) : value;
}
