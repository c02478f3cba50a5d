// The named configurations a page reads and writes: GetControlParams and SetControlParams.
// With fewer than four page arguments nothing is answered and the page's wait runs out.
#include "Hostcore/browser/BuiltinArguments.h"
#include "Hostcore/browser/BuiltinFunctions.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/configs/ConfigsManage.h"
#include "shared/LogWriter.h"

using engine::ICefProcessMessage;

// An unknown configuration and a read that throws both answer with an empty text, so the page
// cannot tell either from a value that is itself empty.
void PageGetControlParams(TMyBrowser& view, const ICefProcessMessage& message) {
    TPageArguments args(message);
    if (args.Count() < 4) return;
    std::string value;
    try {
        if (TBaseConfigSection* config = GetConfigsManage().GetConfig(args.Text(1)))
            value = config->GetParamsValue(args.Text(2), args.Text(3), args.Text(4));
    } catch (const std::exception& e) {
        WriteLogLine(std::string("GetControlParams 异常：") + e.what());
        value.clear();
    }
    ReturnSyncResult(view, message, value);
}

// Writes one value and creates the configuration first when its name is unknown. The page gets "1"
// only if SetParamsValue reported success; an exception is logged and still answered, with "0".
void PageSetControlParams(TMyBrowser& view, const ICefProcessMessage& message) {
    TPageArguments args(message);
    if (args.Count() < 4) return;
    bool written = false;
    try {
        TConfigsManage& configs = GetConfigsManage();
        const std::string name = args.Text(1);
        TBaseConfigSection* config = configs.GetConfig(name);
        if (!config) {
            configs.AppendConfig(name, "");
            // The new section is fetched by a second lookup under the same name. If that also
            // gives null, the test below skips the write and the answer is "0".
            config = configs.GetConfig(name);
        }
        written = config && config->SetParamsValue(args.Text(2), args.Text(3), args.Text(4));
    } catch (const std::exception& e) {
        WriteLogLine(std::string("SetControlParams 异常：") + e.what());
    }
    ReturnSyncResult(view, message, written ? "1" : "0");
}
