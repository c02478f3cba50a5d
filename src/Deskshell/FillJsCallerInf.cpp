/*
 * Walks the values in order and picks, by kind, the type code and argument type for AddParams,
 * converting wide text to UTF-8 on the way.
 */
#include "Deskshell/FillJsCallerInf.h"

#include <string>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "shared/ParamJson.h"

bool FillJsCallerInf(IJsCallerInf* aParams, const TConstArray& Args) {
    for (const TVarRec& v : Args) {
        switch (v.VType) {
            case vtInteger:
                // VInteger also carries 64-bit values for vtInt64, so it is narrowed here.
                aParams->AddParams(ptInteger, static_cast<std::int32_t>(v.VInteger));
                break;
            case vtBoolean:
                aParams->AddParams(ptBoolean, v.VInteger != 0);
                break;
            case vtExtended:
                aParams->AddParams(ptFloat, v.VExtended);
                break;
            case vtCurrency:
                // Currency is held in ten-thousandths: 12500 becomes 1.25.
                aParams->AddParams(ptFloat, static_cast<double>(v.VInteger) / 10000.0);
                break;
            case vtInt64:
                // A double is exact for whole numbers up to 2 to the 53rd; larger ones may be
                // rounded.
                aParams->AddParams(ptInteger, static_cast<double>(v.VInteger));
                break;
            case vtChar:
            case vtString:
            case vtPChar:
            case vtAnsiString:
                aParams->AddParams(ptString, v.VAnsi.c_str());
                break;
            case vtWideChar:
            case vtPWideChar:
            case vtWideString:
            case vtUnicodeString:
                // The converted text is a temporary, so its pointer is valid only during this
                // call.
                aParams->AddParams(ptString, platform::Utf16ToUtf8(v.VWide).c_str());
                break;
            case vtPointer:
                // A pointer that is not null falls through to the throw.
                if (v.VPointer == nullptr) {
                    aParams->AddParams(ptString, "null");
                    break;
                }
                [[fallthrough]];
            default:
                throw ECorvane("not support type: " + std::to_string(v.VType));
        }
    }
    return true;
}
