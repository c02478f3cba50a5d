#include "shared/ParamJson.h"

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "shared/json/Json.h"

namespace {

using ojson = cvjson::TJson;

[[noreturn]] void NotSupported(int kind) { throw ECorvane("not support type: " + std::to_string(kind)); }

std::string Pack(const ojson& types, const ojson& values) {
    ojson out = ojson::object();
    out["paramTypes"] = types;
    out["paramValues"] = values;
    return cvjson::Dump(out);
}

}  // namespace

std::string ConstsToParamJson(const TConstArray& list) {
    ojson types = ojson::array(), values = ojson::array();
    for (const TVarRec& v : list) {
        switch (v.VType) {
            case vtInteger:
            case vtInt64:
                types.push_back(ptInteger);
                values.push_back(v.VInteger);
                break;
            case vtBoolean:
                types.push_back(ptBoolean);
                values.push_back(v.VInteger != 0);
                break;
            case vtExtended:
                types.push_back(ptFloat);
                values.push_back(v.VExtended);
                break;
            case vtCurrency:
                types.push_back(ptFloat);
                values.push_back(static_cast<double>(v.VInteger) / 10000.0);
                break;
            case vtChar:
            case vtString:
            case vtPChar:
            case vtAnsiString:
                types.push_back(ptString);
                values.push_back(v.VAnsi);
                break;
            case vtWideChar:
            case vtPWideChar:
            case vtWideString:
            case vtUnicodeString:
                types.push_back(ptString);
                values.push_back(platform::Utf16ToUtf8(v.VWide));
                break;
            case vtPointer:
                types.push_back(ptString);
                values.push_back("");
                break;
            default:  // object, class, variant, interface
                NotSupported(v.VType);
        }
    }
    return Pack(types, values);
}

std::string VariantsToParamJson(const std::vector<TVariantValue>& list) {
    ojson types = ojson::array(), values = ojson::array();
    for (const TVariantValue& v : list) {
        switch (v.VType) {
            case varEmpty:
            case varNull:
            case varError:
            case varUnknown:
                types.push_back(ptString);
                values.push_back("");
                break;
            case varShortInt:
            case varSmallint:
            case varInteger:
            case varInt64:
            case varByte:
            case varWord:
            case varLongWord:
                // Written whole: cutting to 32 bits would change the value.
                types.push_back(ptInteger);
                values.push_back(v.VInteger);
                break;
            case varSingle:
            case varDouble:
            case varDate:
                types.push_back(ptFloat);
                values.push_back(v.VDouble);
                break;
            case varCurrency:
                types.push_back(ptFloat);
                values.push_back(static_cast<double>(v.VInteger) / 10000.0);
                break;
            case varBoolean:
                types.push_back(ptBoolean);
                values.push_back(v.VInteger != 0);
                break;
            case varString:
            case varUString:
            case varOleStr:
                types.push_back(ptString);
                values.push_back(v.VText);
                break;
            default:
                NotSupported(v.VType);
        }
    }
    return Pack(types, values);
}
