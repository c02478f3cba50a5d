#pragma once
// The drop shadow of a browser window: a TFormShadow following that window.
#include <memory>

#include "Hostcore/forms/FormShadow.h"
#include "Hostcore/forms/WindowDecorations.h"

class TWindowShadow : public TFormShadowSeam {
public:
    explicit TWindowShadow(TMainForm& form);
    void SetActive(bool on) override { FShadow.SetActive(on); }
    bool Active() const override { return FShadow.Active(); }
    platform::HWND Handle() override { return FShadow.Handle(); }
    TFormShadow& Shadow() { return FShadow; }

private:
    // Kept here rather than owned by the window: the window frees this seam first.
    TFormShadow FShadow;
};

std::unique_ptr<TFormShadowSeam> MakeWindowShadow(TMainForm& form);
