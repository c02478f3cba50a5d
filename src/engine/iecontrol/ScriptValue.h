#pragma once
// Values crossing between page scripts and native code, and the binding behind the page objects.
#include <memory>
#include <string>
#include <vector>

namespace iecontrol {

class TScriptFunction;

struct TScriptValue {
    enum class Kind { Undefined, Null, Boolean, Number, String, Object, Function };
    Kind kind = Kind::Undefined;
    bool boolean = false;
    double number = 0;
    std::string text;  // String: the text; Object (arrays too): its JSON form; Function: its name
    std::shared_ptr<TScriptFunction> function;

    static TScriptValue Bool(bool b) { TScriptValue v; v.kind = Kind::Boolean; v.boolean = b; return v; }
    static TScriptValue Num(double n) { TScriptValue v; v.kind = Kind::Number; v.number = n; return v; }
    static TScriptValue Str(std::string s) { TScriptValue v; v.kind = Kind::String; v.text = std::move(s); return v; }
    static TScriptValue Json(std::string s) { TScriptValue v; v.kind = Kind::Object; v.text = std::move(s); return v; }
};

// A page function kept by native code (a reply callback). It lives as long as the page that made
// it: after a navigation, a close or the control's end, Call does nothing and answers false.
// Main thread only.
class TScriptFunction {
public:
    virtual ~TScriptFunction() = default;
    // Runs the function; false when its page is gone or the function threw (the error is logged).
    virtual bool Call(const std::vector<TScriptValue>& args, TScriptValue* result = nullptr) = 0;
    virtual bool Alive() const = 0;
};

// What the page objects of a window answer: window.external, which every page has, and the
// objects the binding names for the page. Members are looked up by name as the page writes them;
// the binding decides about letter case. Called on the main thread, inside the page's script.
class IExternalBinding {
public:
    virtual ~IExternalBinding() = default;
    // The objects a page at `pageUrl` finds on its window, asked once as its script starts.
    virtual std::vector<std::string> Objects(const std::string& pageUrl) = 0;
    virtual bool HasMember(const std::string& object, const std::string& name) = 0;
    // A throw of ECorvane reaches the page as a script error with its text.
    virtual TScriptValue Call(const std::string& object, const std::string& name, const std::vector<TScriptValue>& args) = 0;
};

}  // namespace iecontrol
