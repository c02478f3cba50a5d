#include "Deskshell/ProcessBusinessHost.h"

#include <mutex>

#include "Deskshell/ActionRegistry.h"
#include "Deskshell/FrameworkClient.h"
#include "Deskshell/HostFolder.h"
#include "Deskshell/MessageWorker.h"

namespace {

std::mutex gRoutinesLock;
TBusinessContextRoutines gRoutines;

std::string Ask(std::function<std::string()> TBusinessContextRoutines::*routine) {
    std::function<std::string()> fn;
    {
        std::lock_guard<std::mutex> guard(gRoutinesLock);
        fn = gRoutines.*routine;
    }
    return fn ? fn() : std::string();
}

class TProcessBusinessHost final : public IBusinessHost {
public:
    std::string GetControlParams(const std::string& cfgType, const std::string& session, const std::string& key,
                                 const std::string& def) override {
        return FrameworkClient().GetControlParams(cfgType, session, key, def);
    }
    std::string AppID() override { return Ask(&TBusinessContextRoutines::AppID); }
    std::string GetProductKey() override { return Ask(&TBusinessContextRoutines::GetProductKey); }
    std::string GetMsgProductKey() override { return Ask(&TBusinessContextRoutines::GetMsgProductKey); }
    std::string GetTaxCalendarURL() override { return Ask(&TBusinessContextRoutines::GetTaxCalendarURL); }
    std::string CallActionFun(const std::string& name, const TConstArray& args) override {
        return ActionRegistry().ActionReply(name, args);
    }
    bool PostAsyncNotice(const std::string& name, TBusinessNotice kind, const TConstArray& values) override {
        return ::PostAsyncNotice(name, kind == TBusinessNotice::UserChanged ? NTUser : NTMsg, values);
    }
    void WriteLog(const std::string& line) override { QuietLog("%s", line); }
    std::string LibraryFolder() override { return HostProgramFolder(); }
};

}  // namespace

void SetBusinessContextRoutines(TBusinessContextRoutines routines) {
    std::lock_guard<std::mutex> guard(gRoutinesLock);
    gRoutines = std::move(routines);
}

IBusinessHost& BusinessHost() {
    static auto* host = new TProcessBusinessHost();
    return *host;
}
