/*
 * Ties a shadow to its window at construction; the null owner leaves its lifetime to the wrapper.
 */
#include "Hostcore/forms/WindowShadow.h"

#include "Hostcore/forms/MainForm.h"

TWindowShadow::TWindowShadow(TMainForm& form) : FShadow(nullptr) { FShadow.SetParentForm(&form); }

std::unique_ptr<TFormShadowSeam> MakeWindowShadow(TMainForm& form) { return std::make_unique<TWindowShadow>(form); }
