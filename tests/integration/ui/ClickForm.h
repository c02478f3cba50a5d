#pragma once
// A form that counts the clicks reaching its procedure.
#include "platform/ui/Form.h"

namespace desktop_test {

class ClickForm : public ui::TForm {
public:
    explicit ClickForm(ui::TComponent* owner) : TForm(owner) {}
    int clicks = 0;

protected:
    void WndProc(ui::TMessage& m) override {
        if (m.Msg == ui::WM_LBUTTONDOWN) ++clicks;
        TForm::WndProc(m);
    }
};

}  // namespace desktop_test
