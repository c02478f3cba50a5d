/*
 * Turns a method name and typed arguments into script text. GuardedJsCall has BuildJsCall check
 * the name and format the arguments one by one, then wraps the result in a test for the function
 * on window. Texts pass through QuoteJsString, while an IWebRawArgument goes in as it is. A bad
 * name or an unsupported argument throws, so no partial script is returned.
 */
#include "Hostcore/native/JsCall.h"

#include "Hostcore/native/WebPostData.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

namespace {

bool IdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool IdentifierChar(char c) { return IdentifierStart(c) || (c >= '0' && c <= '9'); }

// A plain script identifier: the guard looks the name up on window.
bool IsMethodName(std::string_view name) {
    // The empty test must come first, since front() needs at least one character.
    if (name.empty() || !IdentifierStart(name.front())) return false;
    for (char c : name)
        if (!IdentifierChar(c)) return false;
    return true;
}

std::string Argument(const TVarRec& a) {
    switch (a.VType) {
    case vtInteger:
    case vtInt64: return std::to_string(a.VInteger);
    case vtBoolean: return a.VInteger ? "true" : "false";
    case vtExtended: return FormatBodyFloat(a.VExtended);
    // Currency is held as an integer scaled by 10000: 12345 becomes 1.2345.
    case vtCurrency: return FormatBodyFloat(static_cast<double>(a.VInteger) / 10000.0);
    case vtChar:
    case vtString:
    case vtPChar:
    case vtAnsiString: return QuoteJsString(a.VAnsi);
    case vtWideChar:
    case vtPWideChar:
    case vtWideString:
    case vtUnicodeString: return QuoteJsString(platform::Utf16ToUtf8(a.VWide));
    case vtPointer:
        if (!a.VPointer) return "null";
        // A pointer that is not null has no script form and falls to the throw below.
        break;
    case vtInterface: {
        auto* intf = static_cast<IInterface*>(const_cast<void*>(a.VPointer));
        void* raw = nullptr;
        if (intf && intf->QueryInterface(IWebRawArgument::IID, &raw) == S_OK && raw) {
            // QueryInterface has already added a reference; Adopt takes it over, so it is released
            // once, also when GetText throws.
            TIntfPtr<IWebRawArgument> arg = TIntfPtr<IWebRawArgument>::Adopt(static_cast<IWebRawArgument*>(raw));
            return platform::Utf16ToUtf8(arg->GetText());
        }
        throw ECorvane("not support interface: " + std::to_string(static_cast<int>(vtInterface)));
    }
    default: break;
    }
    throw ECorvane("not support type: " + std::to_string(static_cast<int>(a.VType)));
}

}  // namespace

std::string QuoteJsString(std::string_view text) {
    std::string out = "'";
    // Room for the text and its two quotes; each escape may still make the string grow.
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default:
            // U+2028 and U+2029 end a line in older script engines: E2 80 A8 / A9.
            if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
                out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                // Skips the two trailing bytes; the loop's own step passes the first.
                i += 2;
            } else {
                out += c;
            }
        }
    }
    out += '\'';
    return out;
}

std::string BuildJsCall(std::string_view method, const TConstArray& args) {
    if (!IsMethodName(method)) throw ECorvane("method name [" + std::string(method) + "] is not correct!");
    std::string text(method);
    text += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ',';
        text += Argument(args[i]);
    }
    text += ");";
    return text;
}

std::string GuardedJsCall(std::string_view method, const TConstArray& args) {
    // Building the call first checks the name before it is placed between the quotes below. For f
    // with 1 and true the script is if (window["f"]) f(1,true);; where the last semicolon is an
    // empty statement.
    const std::string call = BuildJsCall(method, args);
    return "if (window[\"" + std::string(method) + "\"]) " + call + ";";
}
