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

cvjson::TJson ConstToJson(const TVarRec& v, TParamTypeCode* code) {
    auto as = [code](TParamTypeCode c, cvjson::TJson value) {
        if (code) *code = c;
        return value;
    };
    switch (v.VType) {
        case vtInteger:
        case vtInt64:
            return as(ptInteger, v.VInteger);
        case vtBoolean:
            return as(ptBoolean, v.VInteger != 0);
        case vtExtended:
            return as(ptFloat, v.VExtended);
        case vtCurrency:
            return as(ptFloat, static_cast<double>(v.VInteger) / 10000.0);
        case vtChar:
        case vtString:
        case vtPChar:
        case vtAnsiString:
            return as(ptString, v.VAnsi);
        case vtWideChar:
        case vtPWideChar:
        case vtWideString:
        case vtUnicodeString:
            return as(ptString, platform::Utf16ToUtf8(v.VWide));
        case vtPointer:
            return as(ptString, "");
        default:  // object, class, variant, interface
            NotSupported(v.VType);
    }
}

std::string ConstsToParamJson(const TConstArray& list) {
    ojson types = ojson::array(), values = ojson::array();
    for (const TVarRec& v : list) {
        TParamTypeCode code = ptString;
        values.push_back(ConstToJson(v, &code));
        types.push_back(code);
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
