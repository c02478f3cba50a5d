/*
 * Carries out what a plug-in asks of its host during a call: sessions, URL text, work on the main
 * thread, script in the requesting frame and file dialogs. Most methods convert between UTF-16 and
 * UTF-8 and hand the work to the native helpers. Script goes through Frame, which looks the frame
 * up anew, and the three dialog methods share RunDialog. The plug-in reference is set from outside
 * through SetPlugin, so it is copied under the lock before use.
 */
#include "Hostcore/native/WebContext.h"

#include "Hostcore/native/JsCall.h"
#include "Hostcore/native/MainThreadWnd.h"
#include "Hostcore/native/NativeFileDialog.h"
#include "Hostcore/native/NativePluginLibrary.h"
#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/native/NativeUrl.h"
#include "platform/Error.h"
#include "platform/MessageLoop.h"

TWebContext::TWebContext(engine::CefRefPtr<engine::ICefBrowser> ABrowser, engine::CefRefPtr<engine::ICefFrame> AFrame)
    : FBrowser(std::move(ABrowser)), FFrameId(AFrame ? AFrame->GetIdentifier() : 0) {}

// Must be called before GetSession, which raises while no plug-in is set.
void TWebContext::SetPlugin(std::shared_ptr<TNativePlugin> plugin) {
    std::lock_guard guard(FLock);
    FPlugin = std::move(plugin);
}

WideString TWebContext::GetRootPath() { return Utf16(NativeRootPath(FBrowser)); }

IWebSession* TWebContext::GetSession() {
    std::shared_ptr<TNativePlugin> plugin;
    {
        // The copy keeps the plug-in alive through the Session call even if SetPlugin clears the
        // member meanwhile, and the lock is not held during that call.
        std::lock_guard guard(FLock);
        plugin = FPlugin;
    }
    if (!plugin) throw ECorvane("the plugin has been destoryed!");
    return plugin->Session();
}

IWebSession* TWebContext::GetCommonSession() { return NativeCommonSession(); }

std::uint32_t TWebContext::GetWindowHandle() { return NativeWindowHandle(FBrowser); }

// Runs the method directly when the caller is already on the main thread or does not ask for it;
// otherwise hands it to TMainThreadWnd. A method without code is ignored.
void TWebContext::Invoke(const TThreadMethod& AMethod, bool InMainThread) {
    if (!AMethod.Code) return;
    if (InMainThread && !platform::IsMainThread()) TMainThreadWnd::Synchronize(AMethod);
    else AMethod.Code(AMethod.Data);
}

bool TWebContext::CrackUrl(const WideString& AUrl, TURLParts& AURLParts) { return CrackNativeUrl(AUrl, AURLParts); }
WideString TWebContext::URLEncode(const WideString& ASrc) { return Utf16(UrlEncodeNonAscii(Utf8(ASrc))); }
WideString TWebContext::URLDecode(const WideString& ASrc) { return Utf16(UrlDecodeUtf8(Utf8(ASrc))); }

// Gives nullptr when there was no frame at the start or it has since gone; Eval and Call then do
// nothing.
engine::CefRefPtr<engine::ICefFrame> TWebContext::Frame() {
    if (!FBrowser || FFrameId == 0) return nullptr;
    engine::CefRefPtr<engine::ICefFrame> frame = FBrowser->GetFrame(FFrameId);
    return frame && frame->IsValid() ? frame : nullptr;
}

void TWebContext::Eval(const WideString& code) {
    if (engine::CefRefPtr<engine::ICefFrame> frame = Frame()) frame->ExecuteJavaScript(Utf8(code), "", 0);
}

void TWebContext::Call(const WideString& Method, const TConstArray& Args) {
    engine::CefRefPtr<engine::ICefFrame> frame = Frame();
    // Without a frame the arguments are not even looked at, so a bad one raises only while the
    // frame exists.
    if (!frame) return;
    const std::string script = GuardedJsCall(Utf8(Method), Args);  // raises before anything runs
    frame->ExecuteJavaScript(script, "", 0);
}

void TWebContext::ProcessMessage() { RunNativeProcessMessagesHook(); }

// `mode` is cast straight to TNativeDialogMode, so the numbers 0, 1 and 2 passed below must stay
// in step with that type.
void TWebContext::RunDialog(int mode, const WideString& title, const WideString& defaultFileName,
                            const WideString& acceptTypes, IWebRunFileDialogCallback* callback) {
    std::vector<std::string> types;
    const std::string all = Utf8(acceptTypes);
    std::size_t i = 0;
    while (i <= all.size()) {
        std::size_t semi = all.find(';', i);
        if (semi == std::string::npos) semi = all.size();
        // Empty pieces are skipped: ".png;;.jpg" gives two types, and a text of nothing but ";"
        // gives none and raises below.
        if (semi > i) types.push_back(all.substr(i, semi - i));
        i = semi + 1;
    }
    if (!callback || types.empty()) throw ECorvane("Assertion failure: a file dialog needs a callback and accept types");
    std::shared_ptr<TNativePlugin> plugin;
    {
        std::lock_guard guard(FLock);
        plugin = FPlugin;
    }
    // The plug-in may be null here, unlike in GetSession; the reference is handed on to the dialog
    // code as it is.
    RunNativeFileDialog(static_cast<TNativeDialogMode>(mode), Utf8(title), Utf8(defaultFileName), types,
                        GetWindowHandle(), TIntfPtr<IWebRunFileDialogCallback>(callback), std::move(plugin));
}

void TWebContext::OpenFileDialog(const WideString& title, const WideString& defaultFileName,
                                 const WideString& acceptTypes, IWebRunFileDialogCallback* callback) {
    RunDialog(0, title, defaultFileName, acceptTypes, callback);
}

void TWebContext::OpenMultiFileDialog(const WideString& title, const WideString& defaultFileName,
                                      const WideString& acceptTypes, IWebRunFileDialogCallback* callback) {
    RunDialog(1, title, defaultFileName, acceptTypes, callback);
}

void TWebContext::SaveFileDialog(const WideString& title, const WideString& defaultFileName,
                                 const WideString& acceptTypes, IWebRunFileDialogCallback* callback) {
    RunDialog(2, title, defaultFileName, acceptTypes, callback);
}
