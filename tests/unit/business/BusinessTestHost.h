/*
 * Lets the business objects run without the real application around them. They ask TTestHost for
 * settings and for each other's actions; CallActionFun packs the values into a call context with
 * CallWith and runs the function registered under that name. Notices and log lines are just
 * stored, under one lock, because tests may call from several threads. Settings and Actions are
 * read without that lock, so fill them before other threads start.
 */
#pragma once
// The host around the business actions in tests: settings from a table, the other actions by
// name, notices and log lines kept for the test to read. Calls get the framework's real call
// contexts.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Deskshell/BusinessHost.h"
#include "Hostcore/contexts/AppContext.h"
#include "platform/CodePage.h"
#include "shared/ParamJson.h"

namespace businesstest {

// A call with text arguments (and window parameters).
inline TIntfPtr<IAppContext> Call(const std::vector<std::string>& args = {},
                                  const std::map<std::string, std::string>& window = {}) {
    // The raw pointer gives access to the fields of the concrete class, while ref owns the object
    // from the next line on and keeps it alive for the caller.
    auto* context = new TAppcontext;
    TIntfPtr<IAppContext> ref(context);
    for (const std::string& a : args) context->FJsCallerInf->AddParams(ptString, a.c_str());
    // Window parameters are kept apart from the call's arguments; DllFun, for one, gets its path
    // and funName this way.
    for (const auto& [key, value] : window) context->FControlParamsInf->SetParamValue(key.c_str(), value.c_str());
    return ref;
}

// Turns host-side values into the arguments of a call, as happens when one action calls another by
// name.
inline TIntfPtr<IAppContext> CallWith(const TConstArray& values) {
    auto* context = new TAppcontext;
    TIntfPtr<IAppContext> ref(context);
    for (const TVarRec& v : values) {
        // Both integer kinds are passed on as 32 bits, so tests should use numbers that fit. Other
        // kinds go through their VAnsi text, which suits plain strings.
        if (v.VType == vtInteger || v.VType == vtInt64)
            context->FJsCallerInf->AddParams(ptInteger, static_cast<std::int32_t>(v.VInteger));
        else
            context->FJsCallerInf->AddParams(ptString, v.VAnsi.c_str());
    }
    return ref;
}

// One PostAsyncNotice call. A test can hand Values to CallWith to play the worker that would
// receive the notice.
struct TNoticeRecord {
    std::string Name;
    TBusinessNotice Kind;
    TConstArray Values;
};

class TTestHost : public IBusinessHost {
public:
    using TAction = std::function<std::string(IAppContext*)>;

    std::string GetControlParams(const std::string& cfgType, const std::string& session, const std::string& key,
                                 const std::string& def) override {
        // The three parts are joined with slashes: DyncConfig, DyncParams and Host look up
        // "DyncConfig/DyncParams/Host". A setting that exists but is empty comes back empty, not
        // as the default.
        auto it = Settings.find(cfgType + "/" + session + "/" + key);
        return it == Settings.end() ? def : it->second;
    }
    std::string AppID() override { return "HOSTAPP"; }
    std::string GetProductKey() override { return "pkey"; }
    std::string GetMsgProductKey() override { return "msgsecret"; }
    std::string GetTaxCalendarURL() override { return "https://calendar.example/008"; }
    std::string CallActionFun(const std::string& name, const TConstArray& args) override {
        auto it = Actions.find(name);
        // An action nobody registered answers with an empty string, so a test can leave out those
        // it does not need.
        if (it == Actions.end()) return {};
        return it->second(CallWith(args).get());
    }
    // Nothing runs in response; a test that wants the worker's part calls the action itself.
    bool PostAsyncNotice(const std::string& name, TBusinessNotice kind, const TConstArray& values) override {
        std::lock_guard<std::mutex> guard(FLock);
        Notices.push_back({name, kind, values});
        return true;
    }
    void WriteLog(const std::string& line) override {
        std::lock_guard<std::mutex> guard(FLock);
        Log.push_back(line);
    }
    std::string LibraryFolder() override { return Folder; }

    // True when some log line holds `text`.
    bool Logged(const std::string& text) {
        std::lock_guard<std::mutex> guard(FLock);
        for (const std::string& line : Log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::map<std::string, std::string> Settings;
    std::map<std::string, TAction> Actions;
    // Tests read this and Log directly, without the lock, so other threads must have finished by
    // then.
    std::vector<TNoticeRecord> Notices;
    std::vector<std::string> Log;
    std::string Folder;

private:
    std::mutex FLock;
};

}  // namespace businesstest
