/*
 * Builds and registers script extensions that put a lazy property on window. RegisterNativeGetters
 * looks for the library files, RegisterNativeGetter looks for the helper script, and
 * NativeGetterCode writes the script text. That text loads the library on the first read and keeps
 * the result in a second property, which later reads return.
 */
#include "Hostcore/render/NativeGetters.h"

#include <algorithm>

#include "engine/EngineApi.h"
#include "platform/FileNames.h"

namespace {

constexpr const char* kAjaxScript = "public\\ajax.js";

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A quoted script string literal.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // The escape character must be escaped along with the quote, or a path such as a\b would
        // lose its backslash when the script is parsed.
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

}  // namespace

std::string NativeGetterCode(const std::string& name, const std::string& pluginUrl, const std::string& scriptPath) {
    // For "cvnative" the slot is '$cvnative'. Reading the slot does not run the getter again,
    // which reading window.cvnative inside the getter would do.
    const std::string slot = Quoted("$" + name);
    std::string code;
    code += "window.__defineGetter__(" + Quoted(name) + ", function(){ \r\n";
    code += "  if (window[" + slot + "] !== undefined) return window[" + slot + "];\r\n";
    code += "  if (!window['Ajax']) {\r\n";
    code += "    var xhr = new XMLHttpRequest();\r\n";
    // The false makes the request synchronous: a getter has to return its value at once and cannot
    // wait for a callback. The request is skipped when window.Ajax already exists.
    code += "    xhr.open('GET', " + Quoted("native://" + Slashed(scriptPath)) + ", false);\r\n";
    code += "    xhr.send(null);\r\n";
    code += "    if (xhr.status >= 200 && xhr.status <= 299) window.eval(xhr.responseText);\r\n";
    code += "  }\r\n";
    code += "  window[" + slot + "] = nrequire(" + Quoted(pluginUrl) + ");\r\n";
    code += "  return window[" + slot + "];\r\n";
    code += "});\r\n";
    // A value assigned by the page lands in the slot, so the getter returns it and loads nothing.
    // Assigning undefined makes the next read load the library again.
    code += "window.__defineSetter__(" + Quoted(name) + ", function(v){ window[" + slot + "] = v; });\r\n";
    return code;
}

bool RegisterNativeGetter(const std::string& programFolder, const std::string& name, const std::string& pluginUrl,
                          engine::CefRefPtr<engine::ICefv8Handler> handler, const std::string& scriptPath) {
    if (!platform::FileExists(platform::JoinPath(programFolder, Slashed(scriptPath)))) return false;
    return engine::CefRegisterExtension(name, NativeGetterCode(name, pluginUrl, scriptPath), handler);
}

void RegisterNativeGetters(const std::string& programFolder) {
    if (platform::FileExists(platform::JoinPath(programFolder, platform::MapFileName("CvNative.dll"))))
        RegisterNativeGetter(programFolder, "cvnative", "native://public://CvNative.dll", {}, kAjaxScript);
    if (platform::FileExists(platform::JoinPath(programFolder, platform::MapFileName("CvWebLogin.dll"))))
        RegisterNativeGetter(programFolder, "cvapp", "native://public://CvWebLogin.dll", {}, kAjaxScript);
}
