#pragma once
// The host's tests over the framework stand-in: the process-wide client is pointed at it, and
// the test reads what it recorded and tells it how to answer.
#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "Deskshell/FrameworkClient.h"
#include "fixtures/hostcore/StandInFramework.h"
#include "platform/Modules.h"

class StandInFramework {
public:
    // variant: "full", or "partial" (without "UpdateApp").
    explicit StandInFramework(const std::string& variant = "full")
        : folder_(platform::ProgramFolder() + "fixtures/hostcore_" + variant + "/") {
        ResetFrameworkClientForTests(folder_);
        handle_ = ::dlopen((folder_ + "libHostcore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // The library may still be loaded from an earlier test, with that test's journal and
        // answers.
        if (handle_) Fn<TStandInReset>("StandInReset")();
    }
    ~StandInFramework() {
        if (handle_) ::dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Folder() const { return folder_; }

    void SetValue(const std::string& config, const std::string& section, const std::string& key,
                  const std::string& value) {
        Fn<TStandInSetValue>("StandInSetValue")(config.c_str(), section.c_str(), key.c_str(), value.c_str());
    }
    void RegisterFunction(const std::string& name, int failures) {
        Fn<TStandInRegisterFunction>("StandInRegisterFunction")(name.c_str(), failures);
    }
    std::vector<std::string> Journal() {
        auto journal = Fn<TStandInJournal>("StandInJournal");
        // The first call, without a buffer, gives the length; one more byte holds the terminator.
        // The resize drops it again: 10 characters need 11 bytes and end as 10.
        std::string text(journal(nullptr, 0) + 1, '\0');
        text.resize(journal(text.data(), text.size()));
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The journal's lines that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& line : Journal())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    bool Logged(const std::string& text) {
        for (auto& line : Journal())
            if (line == "log: " + text) return true;
        return false;
    }

private:
    // dlsym gives an untyped address, so F must match the function's real signature.
    template <class F>
    F Fn(const char* name) {
        return reinterpret_cast<F>(::dlsym(handle_, name));
    }

    std::string folder_;
    void* handle_ = nullptr;
};
