/*
 * Pairs two parallel lists by index into one JSON object and returns it as text; AccountReply is a
 * fixed two-field use of it.
 */
#include "Deskshell/PairsToJson.h"

#include "platform/Error.h"
#include "shared/ParamJson.h"
#include "shared/json/Json.h"

std::string PairsToJson(const std::vector<std::string>& names, const TConstArray& values) {
    if (names.size() != values.size()) return {};
    cvjson::TJson out = cvjson::TJson::object();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const TVarRec& v = values[i];
        // Pointers never reach ConstToJson: a null one becomes a text, and a non-null one ends the
        // whole call.
        if (v.VType != vtPointer)
            out[names[i]] = ConstToJson(v);
        else if (!v.VPointer)
            out[names[i]] = "null";
        else
            throw ECorvane("not support type: " + std::to_string(vtPointer));
    }
    return cvjson::Dump(out);
}

std::string AccountReply(bool logined, const std::string& msg) {
    return PairsToJson({"Logined", "Msg"}, {TVarRec::Boolean(logined), TVarRec::Ansi(msg)});
}
