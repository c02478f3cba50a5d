// Dialogs: message boxes go through the platform's message-box sink (the ui layer's dialogs).
#include "platform/MessageBox.h"
#include "script/HostWindow.h"
#include "script/Imports.h"
#include "script/Runtime.h"

namespace script {

namespace {

// Arguments may arrive as references to script variables. This follows one level, so the code
// after it sees the value itself.
const Value& D(const Value& v) { return v.k == VK::Ref ? *v.r : v; }

// The order here must match the name lists given to AddEnum below, because scripts pass these
// values as ordinals: mtWarning is 0 and mtCustom is 4.
enum { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

// Turns a message type and a button set into message-box flags. Yes with No is tested before OK
// with Cancel, and any other combination keeps MB_OK. For example, mtConfirmation with [mbYes,
// mbNo] gives MB_YESNO | MB_ICONQUESTION.
std::uint32_t DialogFlags(std::int64_t type, const Value& buttons) {
    std::uint32_t flags = platform::MB_OK;
    // A value that is not a set, or a set without heap data, leaves this null, and has() then
    // answers false for every button.
    const SetObj* set = buttons.k == VK::Set && buttons.h ? buttons.SetP() : nullptr;
    auto has = [&](int b) { return set && set->Has(b); };
    if (has(mbYes) && has(mbNo)) flags = has(mbCancel) ? platform::MB_YESNOCANCEL : platform::MB_YESNO;
    else if (has(mbOK) && has(mbCancel)) flags = platform::MB_OKCANCEL;
    switch (type) {
        case mtWarning: flags |= platform::MB_ICONWARNING; break;
        case mtError: flags |= platform::MB_ICONERROR; break;
        case mtInformation: flags |= platform::MB_ICONINFORMATION; break;
        case mtConfirmation: flags |= platform::MB_ICONQUESTION; break;
        // mtCustom and out-of-range types add no icon.
        default: break;
    }
    return flags;
}

ImportSet* MakeDialogs() {
    auto* s = new ImportSet;
    s->AddEnum("TMsgDlgType", {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"});
    s->AddEnum("TMsgDlgBtn", {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll",
                              "mbNoToAll", "mbYesToAll", "mbHelp"});
    // MessageDlg returns the box result unmapped, so these numbers have to agree with the box's
    // ids, such as 1 for OK and 6 for Yes.
    for (auto [n, v] : std::vector<std::pair<const char*, std::int64_t>>{
             {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4}, {"mrIgnore", 5},
             {"mrYes", 6}, {"mrNo", 7}, {"mrAll", 8}})
        s->AddConst(n, Value::Int(v), "integer");
    // Asked for at call time rather than stored, so a title or application changed after this set
    // was built still shows up in the next box.
    auto title = []() { return GetScriptApplication()->Title(); };
    s->AddFn("ShowMessage", 1, 1, "", [title](Runtime&, Value* a, int) {
        platform::ShowMessageBox(ToStr(D(a[0])), title(), platform::MB_OK);
        return Value();
    });
    s->AddFn("MessageDlg", 4, 4, "integer", [title](Runtime&, Value* a, int) {
        return Value::Int(platform::ShowMessageBox(ToStr(D(a[0])), title(), DialogFlags(ToInt(D(a[1])), D(a[2]))));
    });
    s->AddFn("MessageBox", 3, 4, "integer", [](Runtime&, Value* a, int n) {
        // MessageBox(hWnd, text, caption, flags) or MessageBox(text, caption, flags).
        if (n == 4) return Value::Int(platform::ShowMessageBox(ToStr(D(a[1])), ToStr(D(a[2])), static_cast<std::uint32_t>(ToInt(D(a[3])))));
        return Value::Int(platform::ShowMessageBox(ToStr(D(a[0])), ToStr(D(a[1])), static_cast<std::uint32_t>(ToInt(D(a[2])))));
    });
    s->units = {"Dialogs"};
    return s;
}

}  // namespace

const ImportSet& DialogsUnit() {
    // Built on the first call and never freed, so the returned reference stays valid until the
    // process ends.
    static const ImportSet* s = MakeDialogs();
    return *s;
}

}  // namespace script
