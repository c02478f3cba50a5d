#pragma once
// The sample application installed in a temporary folder with the launcher, the host program, the
// framework and the stand-in account and push-message libraries; its offline host's local server
// running; started through the launcher.
#include <sys/types.h>

#include <string>
#include <vector>

#include "integration/deskshell/DeskshellInstall.h"

namespace e2etest {

class TSampleApp {
public:
    // `road`: the index page opens with "#go=" + road and takes that road by itself once its own
    // checks are done ("second", "popup", "bubble", "foreign", "offline").
    explicit TSampleApp(const std::string& road = "");
    ~TSampleApp();

    // Runs the launcher once (it ends at once) and answers the host program it started; 0 when
    // none appeared.
    pid_t Launch();
    // Stops the offline host's server.
    void StopServer();
    const std::string& Host() const { return host_; }  // "http://127.0.0.1:<port>"

    // What the pages reported in the log ("reply ok ..."), in order.
    std::vector<std::string> Reports() const;
    bool Reported(const std::string& line) const;
    bool WaitReported(const std::string& line, int ms) const;

    deskshelltest::TInstall install;

private:
    pid_t server_ = 0;
    std::string host_;
};

}  // namespace e2etest
