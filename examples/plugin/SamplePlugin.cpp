// The sample application's native plug-in. Its pages reach it under native://plugins/: a GET of
// the class "Greeting" is a script for the page, the method "Add" of the class "Calc" answers the
// sum of its two query parameters.
#include <string>

#include "shared/native/WebNativeCall.h"

namespace {

WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

void Body(IWebResponse* Response, const WideString& text, const WideString& mimeType) {
    TIntfPtr<IWebPostData>::Adopt(Response->GetBody())->SetS(text);
    Response->SetMimeType(mimeType);
}

long long Number(IWebRequest* Request, const char16_t* name) {
    const std::u16string wide = Request->GetParam(name);
    try {
        return std::stoll(std::string(wide.begin(), wide.end()));
    } catch (const std::exception&) {
        return 0;
    }
}

class TGreeting {
public:
    void Script(IWebContext*, IWebRequest*, IWebResponse* Response) {
        Body(Response, u"window.samplePluginGreeting = 'hello from the native plug-in';", u"application/javascript");
    }
};

class TCalc {
public:
    void Add(IWebContext*, IWebRequest* Request, IWebResponse* Response) {
        Body(Response, Wide(std::to_string(Number(Request, u"a") + Number(Request, u"b"))), u"text/plain");
    }
};

[[maybe_unused]] const bool registered = [] {
    RegisterNativeClass<TGreeting>("Greeting", {{"GET", &TGreeting::Script}}, {.RunInCallerThread = true});
    RegisterNativeClass<TCalc>("Calc", {{"Add", &TCalc::Add}}, {.RunInCallerThread = true});
    return true;
}();

}  // namespace
