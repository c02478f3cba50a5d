#pragma once
// Macro expansion of configuration values. The application frame installs its expander
// once its macro table exists; until then (and after a reset) values stay as written.
#include <functional>
#include <string>

using TConfigMacroExpander = std::function<std::string(const std::string&)>;

// An empty expander restores the identity.
void SetConfigMacroExpander(TConfigMacroExpander expander);
std::string ExpandConfigMacros(const std::string& value);
