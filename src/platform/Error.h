#pragma once
// The one exception type of the project: it carries the system's own message text (UTF-8).
#include <stdexcept>
#include <string>

class ECorvane : public std::runtime_error {
public:
    explicit ECorvane(const std::string& message) : std::runtime_error(message) {}
};
