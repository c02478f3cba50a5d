#pragma once
// Load errors as engine error codes.
#include <glib.h>

namespace engine::wk {

int ErrorCodeOf(const GError* error);

}  // namespace engine::wk
