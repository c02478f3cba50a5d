#pragma once
// The drives the portable-product binding looks at, from the platform's drive table: only ready
// ones, in table order.
#include <string>
#include <vector>

#include "platform/Drives.h"

// Ready drives of one kind; `skipFloppies` leaves out A: and B:.
std::vector<platform::Drive> WexReadyDrives(platform::DriveKind kind, bool skipFloppies = false);

// The root of the first ready drive of `kind` holding `relative`, or "".
std::string WexFirstDriveWith(platform::DriveKind kind, const std::string& relative, bool skipFloppies = false);
