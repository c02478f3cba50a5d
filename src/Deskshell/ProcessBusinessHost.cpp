/*
 * Answers the business actions' requests by forwarding them to process-wide functions and objects,
 * so the host object holds no state of its own. The shared piece is the application id source,
 * which SetBusinessAppIdSource can replace while AppID runs on another thread; a mutex guards that
 * exchange.
 */
#include "Deskshell/ProcessBusinessHost.h"

#include <mutex>

#include "Deskshell/ActionRegistry.h"
#include "Deskshell/FrameworkClient.h"
#include "Deskshell/HostFolder.h"
#include "Deskshell/MessageWorker.h"
#include "Deskshell/ProtectedSettings.h"
#include "Deskshell/TaxCalendar.h"

namespace {

std::mutex gAppIdLock;
std::function<std::string()> gAppIdSource;

class TProcessBusinessHost final : public IBusinessHost {
public:
    std::string GetControlParams(const std::string& cfgType, const std::string& session, const std::string& key,
                                 const std::string& def) override {
        return FrameworkClient().GetControlParams(cfgType, session, key, def);
    }
    std::string AppID() override {
        std::function<std::string()> source;
        {
            // Only the copy is made under the lock; the source runs after its release, so it may
            // itself call SetBusinessAppIdSource without a deadlock.
            std::lock_guard<std::mutex> guard(gAppIdLock);
            source = gAppIdSource;
        }
        return source ? source() : std::string();
    }
    // The leading :: picks the free function; without it the method would call itself without end.
    std::string GetProductKey() override { return ::GetProductKey(); }
    std::string GetMsgProductKey() override { return ::GetMsgProductKey(); }
    std::string GetTaxCalendarURL() override { return ::GetTaxCalendarURL(); }
    std::string CallActionFun(const std::string& name, const TConstArray& args) override {
        return ActionRegistry().ActionReply(name, args);
    }
    bool PostAsyncNotice(const std::string& name, TBusinessNotice kind, const TConstArray& values) override {
        return ::PostAsyncNotice(name, kind == TBusinessNotice::UserChanged ? NTUser : NTMsg, values);
    }
    // The fixed format keeps percent signs in the line from being read as directives.
    void WriteLog(const std::string& line) override { QuietLog("%s", line); }
    std::string LibraryFolder() override { return HostProgramFolder(); }
};

}  // namespace

void SetBusinessAppIdSource(std::function<std::string()> source) {
    std::lock_guard<std::mutex> guard(gAppIdLock);
    gAppIdSource = std::move(source);
}

IBusinessHost& BusinessHost() {
    // Never deleted, so the reference stays valid until the process ends.
    static auto* host = new TProcessBusinessHost();
    return *host;
}
