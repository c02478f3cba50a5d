#pragma once
// A text written as a double-quoted JavaScript string literal.
#include <string>

std::string JsStringLiteral(const std::string& text);
