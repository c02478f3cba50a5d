#pragma once
// The application's icon object lives in the ui layer; it registers its loader here so that
// lower layers can set the icon without reaching up.
#include <functional>
#include <string>

namespace platform {

using AppIconLoader = std::function<bool(const std::string& file)>;

void SetAppIconLoader(AppIconLoader loader);  // empty: no icon object
bool HasAppIconLoader();
// Loads the file as the application icon; false without an icon object or on any error.
bool LoadAppIcon(const std::string& file);

}  // namespace platform
