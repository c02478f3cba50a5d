/*
 * Describes the page objects in one table, kObjects, which serves both the lookup by name and the
 * building of the script objects, so the two agree. The functions whose caller waits and the
 * window commands are separate lists of bare names. A function added to the table must be entered
 * there as well when it belongs to either group.
 */
#include "Hostcore/render/PageObjects.h"

#include <initializer_list>

#include "engine/EngineApi.h"
#include "platform/CodePage.h"

namespace {

// The list only refers to its array of names. Those arrays live as long as kObjects because the
// table is brace-initialised at namespace scope.
struct TPageObject {
    const char* name;
    std::initializer_list<const char*> functions;
};

const TPageObject kObjects[] = {
    {"external", {"CallFun", "SyncCallFun", "LoadScript", "CallScript", "RunScript", "OpenRkbrowser"}},
    {"Form", {"MoveWindow", "Max", "Min", "Close", "ModalResult", "Show"}},
    {"Portico", {"GetControlParams", "SetControlParams", "Show", "ScreenSnapshot", "PopBubble", "RegisterFun", "CallRegFun",
                 "OpenApp", "QueryInfo"}},
};

bool InSet(const std::string& name, std::initializer_list<const char*> set) {
    for (const char* entry : set)
        if (platform::SameTextAscii(name, entry)) return true;
    return false;
}

}  // namespace

bool IsSyncPageFunction(const std::string& name) {
    return InSet(name, {"SyncCallFun", "GetControlParams", "SetControlParams", "RunScript", "OpenRkbrowser", "ScreenSnapshot",
                        "RegisterFun", "OpenApp", "QueryInfo"});
}

bool IsWindowCommand(const std::string& name) {
    // The object is not part of the test: "Show" belongs to both Form and Portico, and counts as a
    // window command for either.
    return InSet(name, {"MoveWindow", "Max", "Min", "Close", "ModalResult", "Show"});
}

bool IsPageObjectFunction(const std::string& object, const std::string& name) {
    for (const TPageObject& o : kObjects) {
        // Both comparisons here are exact, since script property names are case-sensitive; "form"
        // finds nothing.
        if (object != o.name) continue;
        for (const char* function : o.functions)
            if (name == function) return true;
    }
    return false;
}

std::vector<std::string> PageObjectNames() {
    std::vector<std::string> names;
    for (const TPageObject& o : kObjects) names.push_back(o.name);
    return names;
}

void BuildPageObjects(engine::CefRefPtr<engine::ICefv8Context> context, engine::CefRefPtr<engine::ICefv8Handler> handler) {
    auto global = context ? context->GetGlobal() : nullptr;
    if (!global) return;
    const int readOnly = engine::V8_PROPERTY_ATTRIBUTE_READONLY | engine::V8_PROPERTY_ATTRIBUTE_DONTDELETE;
    for (const TPageObject& object : kObjects) {
        auto value = engine::CefV8ValueCreateObject();
        // An object the engine does not create is left out, and the remaining ones are still
        // built.
        if (!value) continue;
        for (const char* function : object.functions)
            value->SetValueByKey(function, engine::CefV8ValueCreateFunction(function, handler), readOnly);
        global->SetValueByKey(object.name, value, readOnly);
    }
}
