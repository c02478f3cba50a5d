#pragma once
// The process-wide table of named configurations. Names are case-sensitive; entries are only
// ever added, so a configuration handed out stays valid for the life of the process.
#include <map>
#include <memory>
#include <string>

#include "Hostcore/configs/ConfigSection.h"

class TConfigsManage {
public:
    // False, and nothing changes, when the name is registered already. Otherwise the kind
    // follows the file name's extension (".cfg" JSON, ".ini" INI, letter case ignored;
    // anything else memory). No file is touched here.
    bool AppendConfig(const std::string& sConfigName, const std::string& sCfgFile);
    // Null for an unknown name.
    TBaseConfigSection* GetConfig(const std::string& sConfigName);
    // An unknown name is registered first as a memory configuration.
    TBaseConfigSection* GetConfigEx(const std::string& sConfigName);

private:
    std::map<std::string, std::unique_ptr<TBaseConfigSection>> FConfigs;
};

// Made on first use; lives as long as the process.
TConfigsManage& GetConfigsManage();

// The kind of configuration a file name selects.
std::unique_ptr<TBaseConfigSection> MakeConfigSection(const std::string& sCfgFile);

// Tests: start again from an empty table.
void ResetConfigsManageForTests();
