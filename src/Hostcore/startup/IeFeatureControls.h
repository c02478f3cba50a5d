#pragma once
// The feature-control values the IE engine needs, in the machine-wide registry store. Every
// failure is swallowed: without rights on the store nothing is written.
#include <optional>
#include <string>

// The emulation value for the installed IE "Version" text (none: 8000).
std::uint32_t IeEmulationValue(const std::optional<std::string>& version);

// For the value name `programFileName` (the running program's file name when empty). After a
// change WM_WININICHANGE is posted to every top-level window. True when anything changed.
bool SetIeFeatureControls(const std::string& programFileName = {});
