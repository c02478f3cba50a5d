/*
 * Builds the page address from the inside out: the parameters become JSON, the JSON is encrypted
 * and made fit for an address, and the result is appended to the configured host text.
 */
#include "Deskshell/TaxCalendar.h"

#include "Deskshell/ActionRegistry.h"
#include "Deskshell/Des.h"
#include "Deskshell/FrameworkClient.h"
#include "Deskshell/ProtectedSettings.h"
#include "Deskshell/SignHelpers.h"
#include "Deskshell/uTBase64.h"
#include "platform/CodePage.h"
#include "shared/json/Json.h"

std::string EncryptCalendarParam(const std::string& text) {
    std::string base64;
    TBase64().EncodeData(DesEncryptString(text, UrlParamKey()), base64);
    // Base64 can contain "+", "/" and "=", which have their own meaning in a query; they leave
    // here as %2B, %2F and %3D.
    return UrlEncodeAnsi(base64, false);
}

std::string BuildCalendarParams(const std::string& ywlx) {
    std::u16string area = platform::Utf8ToUtf16(ActionRegistry().ActionReply("app.areaCode"));
    cvjson::TJson params = cvjson::TJson::object();
    params["nsrsbh"] = "";
    // A reply of "440300" gives "4403"; a shorter or empty reply is taken whole, as substr fails
    // only for a start past the end.
    params["areaCode"] = platform::Utf16ToUtf8(area.substr(0, 4));
    for (const char* empty : {"name", "position", "phone", "email"}) params[empty] = "";
    params["yhlx"] = "0";
    params["yhtz"] = "";
    params["business"] = "";
    params["taxType"] = "001";
    params["ywlx"] = ywlx;
    return cvjson::Dump(params);
}

std::string BuildTaxCalendarUrl(const std::string& ywlx) {
    return FrameworkClient().GetControlParams("DyncConfig", "DyncParams", "TaxCalendarHost", kDefaultTaxCalendarHost) +
           EncryptCalendarParam(BuildCalendarParams(ywlx));
}

std::string GetTaxCalendarURL() { return BuildTaxCalendarUrl("008"); }
