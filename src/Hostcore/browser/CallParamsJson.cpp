/*
 * Walks the page's part of a call message once and records each item in two forms: as a type and a
 * value in two JSON arrays, and as an argument of the context's caller object. The arrays grow in
 * step, so equal indexes describe the same argument. The caller object keeps its copy after the
 * function returns, and PageModalResult reads its result from there.
 */
#include "Hostcore/browser/CallParamsJson.h"

#include "shared/ParamJson.h"
#include "shared/json/Json.h"

std::string BuildCallParamsJson(std::size_t first, const std::string& funName, const engine::ICefProcessMessage& message,
                                std::int32_t callNo, TAppcontext& context) {
    using namespace engine;
    TJsCallerInf& caller = *context.FJsCallerInf;
    cvjson::TJson types = cvjson::TJson::array();
    cvjson::TJson values = cvjson::TJson::array();
    auto args = message.GetArgumentList();
    const std::size_t n = args ? args->GetSize() : 0;
    // Written as a sum because n - 2 would wrap for a list of fewer than two items. With first = 1
    // and n = 5, items 1 and 2 are taken.
    for (std::size_t i = first; i + 2 < n; ++i) {
        switch (args->GetType(i)) {
            case VTYPE_BOOL: {
                const bool v = args->GetBool(i);
                types.push_back(ptBoolean);
                values.push_back(v);
                caller.AddParams(ptBoolean, v);
                break;
            }
            case VTYPE_INT: {
                const std::int32_t v = args->GetInt(i);
                types.push_back(ptInteger);
                values.push_back(v);
                caller.AddParams(ptInteger, v);
                break;
            }
            case VTYPE_DOUBLE: {
                const double v = args->GetDouble(i);
                types.push_back(ptFloat);
                values.push_back(v);
                caller.AddParams(ptFloat, v);
                break;
            }
            case VTYPE_STRING: {
                const std::string v = args->GetString(i);
                types.push_back(ptString);
                values.push_back(v);
                caller.AddParams(ptString, v);
                break;
            }
            default:  // null, an empty slot or anything the page objects do not send
                // An empty text holds the place, so the arguments after it keep their positions
                // for the host.
                types.push_back(ptString);
                values.push_back("");
                caller.AddParams(ptString, std::string());
                break;
        }
    }
    // Set on the context as well as in the record, so both name the same function.
    caller.FFunName = funName;
    cvjson::TJson record = cvjson::TJson::object();
    record["FunName"] = funName;
    record["WebID"] = context.FWebID;
    record["CallerNo"] = callNo;
    // The arrays are moved out, so neither may be used after these two lines.
    record["paramTypes"] = std::move(types);
    record["paramValues"] = std::move(values);
    return cvjson::Dump(record);
}
