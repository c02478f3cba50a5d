/*
 * Checks where the machine id comes from: the permanent addresses of the network cards if there
 * are some, otherwise a generated value kept in an INI file. A fake adapter source stands in for
 * the real cards, and an environment variable moves the system root into a temporary folder.
 * Asking from a forked child shows that the kept value comes from disk and not from this process's
 * memory.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "Hostcore/f_pubfuncs.h"
#include "platform/IniFile.h"
#include "platform/NetAdapters.h"
#include "unit/platform_services/TempDir.h"

namespace {

// Cards by name with their permanent and current addresses.
class FakeCards : public platform::AdapterSource {
public:
    explicit FakeCards(std::map<std::string, std::pair<std::string, std::string>> cards) : cards_(std::move(cards)) {}
    // The map gives its keys in ascending order, so cards come out as eth0, eth1, wlan0 however a
    // test lists them.
    std::vector<std::string> Names() override {
        std::vector<std::string> names;
        for (const auto& c : cards_) names.push_back(c.first);
        return names;
    }
    // An unknown card gives the same empty text as a card without that address.
    std::string Address(const std::string& name, bool current) override {
        auto it = cards_.find(name);
        if (it == cards_.end()) return {};
        return current ? it->second.second : it->second.first;
    }

private:
    // In each pair the first address is the permanent one, the second the current one.
    std::map<std::string, std::pair<std::string, std::string>> cards_;
};

class MachineIdTest : public ::testing::Test {
protected:
    // Only the path is set and no folder is made, so one test can put a plain file in its place.
    void SetUp() override { ::setenv("CORVANE_SYSTEM_ROOT", (dir / "root").c_str(), 1); }
    // The adapter source is shared by the process; leaving the fake in place would carry its cards
    // into later tests.
    void TearDown() override { platform::SetAdapterSource(nullptr); }
    void Cards(std::map<std::string, std::pair<std::string, std::string>> cards) {
        platform::SetAdapterSource(std::make_shared<FakeCards>(std::move(cards)));
    }
    TempDir dir;
};

// The child inherits the fake cards and the environment, writes its id into a pipe and leaves with
// _exit, so it doesn't run the test program's exit handlers. The parent closes its own write end
// first, otherwise read would wait forever for an end of data.
std::string IdFromAnotherProcess() {
    int fds[2];
    if (::pipe(fds) != 0) return "<pipe>";
    pid_t pid = fork();
    if (pid == 0) {
        std::string id = GetMachineId();
        ssize_t ignored = ::write(fds[1], id.data(), id.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace

TEST_F(MachineIdTest, CardsGiveTheirSortedPermanentAddresses) {
    Cards({{"eth0", {"f0debc9a7856", "020000000001"}},
           {"eth1", {"00AA11BB22CC", "020000000002"}},
           {"wlan0", {"", "020000000003"}}});  // no permanent address: left out
    std::vector<std::string> list{"kept"};
    // Addresses are added after what the list already holds, with dashes put in and letter case
    // unchanged.
    ListAdapterMacs(list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "00-AA-11-BB-22-CC", "f0-de-bc-9a-78-56"}));  // last card first
    EXPECT_EQ(GetAdapterMacAddress("eth0", true), "020000000001");
    EXPECT_EQ(GetAdapterMacAddress("none", false), "");
    EXPECT_EQ(GetMachineId(), "00-AA-11-BB-22-CC|f0-de-bc-9a-78-56");
    EXPECT_FALSE(platform::IniFile(MachineIniFileName()).SectionExists("Computer"));  // the INI file is not needed
}

TEST_F(MachineIdTest, WithoutCardsTheIdIsMadeOnceAndKept) {
    Cards({{"virt0", {"", "020000000003"}}});
    EXPECT_EQ(MachineIniFileName(), dir / "root/Corvane/Common/CvCommon.ini");
    std::string first = IdFromAnotherProcess();
    // 36 characters are a GUID's text without its two braces.
    ASSERT_EQ(first.size(), 36u) << first;
    EXPECT_EQ(first.find_first_of("{}"), std::string::npos);
    EXPECT_EQ(IdFromAnotherProcess(), first);
    EXPECT_EQ(GetMachineId(), first);
    // Names are lower-case here and written differently below, so both steps rely on INI names
    // matching regardless of case.
    EXPECT_EQ(platform::IniFile(MachineIniFileName()).ReadString("computer", "compguid"), first);

    platform::IniFile(MachineIniFileName()).WriteString("Computer", "COMPGUID", "set-by-installer");
    // The stored text is returned as it is, even though it isn't a GUID.
    EXPECT_EQ(GetMachineId(), "set-by-installer");
}

TEST_F(MachineIdTest, AnUnwritableIniStillGivesAnId) {
    Cards({});
    // A plain file at the root path blocks making folders below it, even for a user whom
    // permission bits would not stop.
    std::ofstream(dir / "root") << "a file where the folder should be";
    std::string a = GetMachineId(), b = GetMachineId();
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(b.size(), 36u);
    EXPECT_NE(a, b);  // nothing kept, so a new one each time
}
