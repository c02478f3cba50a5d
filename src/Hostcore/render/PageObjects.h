#pragma once
// The three read-only page objects of a script context, external, Form and Portico, whose
// functions one handler serves.
#include <string>
#include <vector>

#include "engine/CefV8.h"

// Functions whose caller waits for the answer (names compared without regard to case).
bool IsSyncPageFunction(const std::string& name);
// Functions that only move, show or close the page's window.
bool IsWindowCommand(const std::string& name);
// Whether page object `object` ("external", "Form", "Portico") has function `name`, spelt as a
// page must spell it.
bool IsPageObjectFunction(const std::string& object, const std::string& name);
// The names of the page objects, as a page spells them.
std::vector<std::string> PageObjectNames();

// Sets the objects, each function and each object read-only, on the context's global object.
void BuildPageObjects(engine::CefRefPtr<engine::ICefv8Context> context, engine::CefRefPtr<engine::ICefv8Handler> handler);
