#pragma once
// A frame gathered from sources the test writes: the program's INI file and the manifest in a
// temporary Hostcore folder, the command line given as arguments, the log in the same folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Hostcore/configs/ConfigsManage.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CommandLine.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "shared/LogWriter.h"
#include "unit/platform_services/TempDir.h"

class PorticoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CORVANE_SYSTEM_ROOT", (dir / "sysroot").c_str(), 1);
        platform::ForceDirectories(dir / "sysroot");
        SetHostcoreFolderForTests(dir.path());
        SetLogFolderForTests(dir / "log");
        ResetLogWriterForTests();
        LogEnabled = true;
        platform::SetProcessArgumentsForTests(std::vector<std::string>{});
        ResetConfigsManageForTests();
        ResetPorticoForTests();
    }
    void TearDown() override {
        ResetPorticoForTests();
        ResetConfigsManageForTests();
        platform::SetProcessArgumentsForTests(std::nullopt);
        SetHostcoreFolderForTests("");
        SetLogFolderForTests("");
        LogEnabled = false;
    }

    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The program's INI file, section "system".
    void PutIni(const std::string& body) { Put(ProgramIniFileName(), "[system]\n" + body); }
    void PutManifestFile(const std::string& name, const std::string& json) { Put(dir / name, json); }

    // A new frame gathered from the given command line and manifest text ("" = none given).
    TPortico& Gather(std::vector<std::string> args = {}, const std::string& manifest = "") {
        platform::SetProcessArgumentsForTests(std::move(args));
        ResetPorticoForTests();
        TPortico& p = GetPortico();
        p.ControlParams.sMainFestContent = Wide(manifest);
        p.LoadSettings();
        return p;
    }

    static std::u16string Wide(const std::string& utf8);

    static std::string Published(const std::string& section, const std::string& key) {
        TBaseConfigSection* portico = GetConfigsManage().GetConfig("Portico");
        return portico ? portico->GetParamsValue(section, key, "<none>") : "<no Portico>";
    }

    std::string Log() const {
        std::ifstream in(platform::JoinPath(dir / "log", LogFileNameFor(std::chrono::system_clock::now())),
                         std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempDir dir;
};
