/*
 * Declares the object through which a plug-in reaches the browser and frame that called it. It is
 * reference counted through TWebBase and answers to IWebContext as well as to its private
 * identity. Browser and frame are fixed at construction, while the plug-in can be set and cleared
 * during the object's life.
 */
#pragma once
// The environment of one plug-in call: the requesting browser and frame, the sessions, work on
// the main thread, script in the frame, file dialogs.
#include <memory>
#include <mutex>

#include "Hostcore/native/WebBase.h"
#include "engine/CefBrowser.h"

class TNativePlugin;

class TWebContext : public TWebBase<TWebContext, IWebContext> {
public:
    // OwnWebObject casts to TWebContext on the strength of this value alone, so no other class may
    // use the same one.
    static constexpr TGUID kOwnIID = {0x5C1E0A31, 0x2B7D, 0x4C8E, {0x9A, 0x10, 0x44, 0x6D, 0x21, 0x0B, 0x7E, 0x05}};

    // Keeps the frame's identifier only (0 when there is no frame).
    TWebContext(engine::CefRefPtr<engine::ICefBrowser> ABrowser, engine::CefRefPtr<engine::ICefFrame> AFrame);

    std::int64_t GetFrameID() override { return FFrameId; }
    WideString GetRootPath() override;
    IWebSession* GetSession() override;
    IWebSession* GetCommonSession() override;
    std::uint32_t GetWindowHandle() override;
    void Invoke(const TThreadMethod& AMethod, bool InMainThread) override;
    bool CrackUrl(const WideString& AUrl, TURLParts& AURLParts) override;
    WideString URLEncode(const WideString& ASrc) override;
    WideString URLDecode(const WideString& ASrc) override;
    void Eval(const WideString& code) override;
    void Call(const WideString& Method, const TConstArray& Args) override;
    void ProcessMessage() override;
    void OpenWindow(const WideString&, std::int32_t, std::int32_t, std::uint32_t) override {}
    std::int32_t OpenModalWindow(const WideString&, std::int32_t, std::int32_t) override { return -1; }
    void OpenFileDialog(const WideString& title, const WideString& defaultFileName, const WideString& acceptTypes,
                        IWebRunFileDialogCallback* callback) override;
    void OpenMultiFileDialog(const WideString& title, const WideString& defaultFileName, const WideString& acceptTypes,
                             IWebRunFileDialogCallback* callback) override;
    void SaveFileDialog(const WideString& title, const WideString& defaultFileName, const WideString& acceptTypes,
                        IWebRunFileDialogCallback* callback) override;
    void OpenFolderDialog(const WideString&, const WideString&, IWebRunFileDialogCallback*) override {}

    // The called plug-in; cleared when the scheme unloads it.
    void SetPlugin(std::shared_ptr<TNativePlugin> plugin);

private:
    // Common path of the three file dialogs; raises ECorvane without a callback or without a
    // single accept type.
    void RunDialog(int mode, const WideString& title, const WideString& defaultFileName, const WideString& acceptTypes,
                   IWebRunFileDialogCallback* callback);
    // The live frame for FFrameId, or nullptr; the result is for immediate use and is not stored.
    engine::CefRefPtr<engine::ICefFrame> Frame();

    // Guards FPlugin only; the browser and the frame identifier do not change after construction.
    std::mutex FLock;
    std::shared_ptr<TNativePlugin> FPlugin;
    engine::CefRefPtr<engine::ICefBrowser> FBrowser;
    // Holding the number instead of the frame means a frame that has gone away is noticed at the
    // next lookup.
    std::int64_t FFrameId = 0;
};
