#pragma once
// What the business actions need of the host around them: its settings and keys, the other
// actions (run at once, values form), background notices and the log.
#include <string>
#include "shared/ConstArray.h"

enum class TBusinessNotice { Messages, UserChanged };

class IBusinessHost {
public:
    virtual ~IBusinessHost() = default;

    // One setting (configuration, section, key); `def` when it is missing.
    virtual std::string GetControlParams(const std::string& cfgType, const std::string& session,
                                         const std::string& key, const std::string& def) = 0;
    virtual std::string AppID() = 0;
    virtual std::string GetProductKey() = 0;
    virtual std::string GetMsgProductKey() = 0;
    virtual std::string GetTaxCalendarURL() = 0;
    // Runs the action `name` ("ns.function") now on this thread; its reply, empty when none.
    virtual std::string CallActionFun(const std::string& name, const TConstArray& args) = 0;
    // Queues a notice for the message worker; `name` only labels the log lines.
    virtual bool PostAsyncNotice(const std::string& name, TBusinessNotice kind,
                                 const TConstArray& values) = 0;
    virtual void WriteLog(const std::string& line) = 0;
    // The one folder app.DllFun loads libraries from.
    virtual std::string LibraryFolder() = 0;
};
