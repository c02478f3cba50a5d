/*
 * Builds the context passed along with a host event, filling in the view's handle and state first
 * and the caller's pairs after them.
 */
#include "Hostcore/browser/AppContextFactory.h"

#include "Hostcore/browser/MyBrowser.h"

TIntfPtr<TAppcontext> NewAppContext(TMyBrowser& view, const std::vector<std::string>& keys,
                                    const std::vector<std::string>& values) {
    TIntfPtr<TAppcontext> context(new TAppcontext());
    // The handle is narrowed to 32 bits for both WebID fields, while RootHandle below is written
    // from a 64-bit value.
    const auto webId = static_cast<std::int32_t>(view.Handle());
    context->FWebID = webId;
    context->FJsCallerInf->FWebID = webId;
    TControlParamsInf& params = *context->FControlParamsInf;
    params.InnerSetParamValue("IsUserIE", view.UseIE() ? "1" : "0");
    params.InnerSetParamValue("OpenState", std::to_string(static_cast<int>(view.OpenFormSet().iOpenStat)));
    params.InnerSetParamValue("SrcUrl", view.url());
    params.InnerSetParamValue("RootHandle", std::to_string(static_cast<std::uint64_t>(view.GetRootHandle())));
    // Lists of different length are dropped as a whole without an error; the standard parameters
    // remain.
    if (keys.size() == values.size())
        for (std::size_t i = 0; i < keys.size(); ++i) params.InnerSetParamValue(keys[i], values[i]);
    return context;
}
