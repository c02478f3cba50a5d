/*
 * Checks an INI reader and writer that follows the Windows profile rules but edits the file in
 * place, keeping comments, order and line breaks. Most tests write exact bytes with Put, act
 * through IniFile, then compare values or the whole file through Get. Refused writes must throw
 * and leave the file as it was. The last test runs several processes against one file to show that
 * their updates do not overwrite each other.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "unit/platform_services/ForkedWriters.h"
#include "unit/platform_services/TempDir.h"

using platform::IniFile;

namespace {

// Binary mode keeps every line break exactly as given, which the byte comparisons depend on.
void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// The marker text tells an absent file from an empty one.
std::string Get(const std::string& path) { return platform::ReadWholeFile(path).value_or("<missing>"); }

}  // namespace

TEST(IniFile, ReadsWithWindowsRules) {
    TempDir dir;
    Put(dir / "a.ini",
        "\xEF\xBB\xBF; leading comment\r\n"
        "[System]\r\n"
        "  Url =  http://x/a=b  \r\n"
        "Title=\"  quoted  \"\r\n"
        ";Hidden=1\r\n"
        "Bare\r\n"
        "[system]\r\n"
        "Url=second section never wins\r\n"
        "[Other]\r\n"
        "Url=other\r\n");
    IniFile ini(dir / "a.ini");
    // The line is split at its first equals sign, so the later one stays in the value, and blanks
    // around key and value are dropped. Section and key are matched without regard to case.
    EXPECT_EQ(ini.ReadString("SYSTEM", "url"), "http://x/a=b");
    // Blanks inside the quotes survive because trimming applies outside them; the quotes
    // themselves are removed.
    EXPECT_EQ(ini.ReadString(" system ", "title"), "  quoted  ");
    EXPECT_EQ(ini.ReadString("System", ";Hidden", "def"), "def");
    EXPECT_TRUE(ini.ValueExists("System", "bare"));
    // A line without an equals sign is a key with an empty value, so the default is not used.
    EXPECT_EQ(ini.ReadString("System", "Bare", "def"), "");
    EXPECT_EQ(ini.ReadString("Other", "Url"), "other");
    EXPECT_EQ(ini.ReadString("Missing", "Url", "def"), "def");
    // Keys come from the first section of that name only, in file order and with their original
    // spelling.
    EXPECT_EQ(ini.ReadSection("system"), (std::vector<std::string>{"Url", "Title", "Bare"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"System", "Other"}));
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("none"));

    IniFile missing(dir / "none.ini");
    EXPECT_EQ(missing.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(missing.ReadInteger("s", "k", 42), 42);
    EXPECT_TRUE(missing.ReadSections().empty());
}

TEST(IniFile, IntegersFollowTheProfileRules) {
    // profile is the lenient result, which takes the leading number and ignores the rest; whole is
    // set only when the entire text is a number that fits.
    struct Case {
        const char* text;
        std::int32_t profile;
        std::optional<std::int32_t> whole;
    };
    // The lenient parser keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1. Hex text may
    // fill all 32 bits, so 0xFFFFFFFF is -1 for both parsers, while decimal 2147483648 is out of
    // range for the strict one.
    const Case cases[] = {
        {"12", 12, 12},
        {"-12", -12, -12},
        {"+7", 7, 7},
        {"12abc", 12, std::nullopt},
        {"abc", 0, std::nullopt},
        {"0x1F", 31, 31},
        {"0X1fz", 31, std::nullopt},
        {"0xFFFFFFFF", -1, -1},
        {"-0x10", -16, -16},
        {"0x", 0, std::nullopt},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", INT32_MIN, std::nullopt},  // wraps like the Windows function
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"4294967297", 1, std::nullopt},
        {"1 2", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IniFile::ParseProfileInt(c.text), c.profile) << c.text;
        EXPECT_EQ(IniFile::ParseWholeInt(c.text), c.whole) << c.text;
    }

    TempDir dir;
    Put(dir / "i.ini", "[s]\nempty=\nzero=0\nword=yes\nnum=5\n");
    IniFile ini(dir / "i.ini");
    EXPECT_EQ(ini.ReadInteger("s", "empty", 9), 9);  // an empty value counts as absent
    // Text that is present but not a number gives 0, not the default; TryReadInteger is the way to
    // tell the two apart.
    EXPECT_EQ(ini.ReadInteger("s", "word", 9), 0);
    EXPECT_EQ(ini.TryReadInteger("s", "word"), std::nullopt);
    EXPECT_EQ(ini.TryReadInteger("s", "num"), 5);
    EXPECT_FALSE(ini.ReadBool("s", "zero", true));
    EXPECT_TRUE(ini.ReadBool("s", "num", false));
    EXPECT_TRUE(ini.ReadBool("s", "absent", true));
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
    TempDir dir;
    Put(dir / "w.ini", "; keep me\r\n[One]\r\nA=1\r\n\r\n; about Two\r\n[Two]\r\nB=2\r\n");
    IniFile ini(dir / "w.ini");
    ini.WriteString("one", "a", "changed");  // existing key keeps its spelling
    // The new key goes right after the section's last key, before the blank line and the comment
    // that precede [Two]. The blanks around the value are written as given but trimmed on reading,
    // as the check further down shows.
    ini.WriteString("ONE", "New", " spaced ");
    ini.WriteInteger("Three", "N", -5);
    ini.WriteBool("Two", "Flag", true);
    EXPECT_EQ(Get(dir / "w.ini"),
              "; keep me\r\n[One]\r\nA=changed\r\nNew= spaced \r\n\r\n; about Two\r\n[Two]\r\nB=2\r\nFlag=1\r\n"
              "[Three]\r\nN=-5\r\n");
    EXPECT_EQ(ini.ReadString("One", "new"), "spaced");

    ini.DeleteKey("two", "b");
    ini.DeleteKey("two", "absent");
    // Erasing removes everything up to the next header, so the blank line and the "about Two"
    // comment go too, while the comment above [One] stays.
    ini.EraseSection("one");
    EXPECT_EQ(Get(dir / "w.ini"), "; keep me\r\n[Two]\r\nFlag=1\r\n[Three]\r\nN=-5\r\n");

    IniFile fresh(dir / "new.ini");
    fresh.DeleteKey("s", "k");  // nothing to delete: no file is made
    EXPECT_FALSE(platform::ReadWholeFile(dir / "new.ini"));
    fresh.WriteString("s", "k", "v");
    EXPECT_EQ(Get(dir / "new.ini"), "[s]\nk=v\n");
}

TEST(IniFile, ARewriteKeepsEveryOtherLineByteForByte) {
    // Mixed and doubled line breaks stay as they were; only the written key's line changes.
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    };
    // An added line takes the same break as the file's first line: in the third row y=2 gets CR LF
    // although the line before it ends in LF. A rewritten line keeps its own break, as in the
    // fourth row.
    const Case cases[] = {
        {"[a]\nk=v\r\r\n", "b", "y", "[a]\nk=v\r\r\n[b]\ny=2\n"},
        {"[a]\nk=v\r\r\nj=w\n", "b", "y", "[a]\nk=v\r\r\nj=w\n[b]\ny=2\n"},
        {"[a]\r\nk=v\n\n[c]\r\n", "a", "y", "[a]\r\nk=v\ny=2\r\n\n[c]\r\n"},
        {"[a]\nk=v\r\n", "a", "k", "[a]\nk=2\r\n"},
        // A CR ending the file is the last line's break; a line added after it gets its LF.
        {"[a]\nk=v\r\r", "b", "y", "[a]\nk=v\r\r\n[b]\ny=2\n"},
        {"[a]\nk=v\r", "a", "k", "[a]\nk=2\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TempDir dir;
        Put(dir / "m.ini", c.before);
        IniFile ini(dir / "m.ini");
        ini.WriteString(c.section, c.key, "2");
        EXPECT_EQ(Get(dir / "m.ini"), c.after);
    }
    TempDir dir;
    Put(dir / "m.ini", "[a]\nk=v\r\r\nj=w\n");
    IniFile ini(dir / "m.ini");
    ini.WriteString("b", "y", "2");
    // The doubled CR must not hide the following line or become part of a key, so both keys are
    // still found after the rewrite.
    EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"k", "j"}));
    EXPECT_EQ(ini.ReadString("a", "j"), "w");
}

TEST(IniFile, RefusesWhatWouldCorruptTheFile) {
    TempDir dir;
    Put(dir / "r.ini", "[s]\nk=v\n");
    IniFile ini(dir / "r.ini");
    // Each name would read back as something else: a=b as key a, ;c as a comment, [k] as a header,
    // and a]b would close its header early. A line break would split the name over two lines.
    const std::pair<std::string, std::string> badNames[] = {
        {"s", "a\nb"}, {"s", "a\rb"}, {"s", "[k]"}, {"s", "a=b"}, {"s", ""}, {"s", ";c"},
        {"", "k"},     {"a]b", "k"},  {"a\nb", "k"},
    };
    for (const auto& [section, key] : badNames)
        EXPECT_THROW(ini.WriteString(section, key, "x"), ECorvane) << section << "/" << key;
    EXPECT_THROW(ini.WriteString("s", "k", "line1\nline2"), ECorvane);
    // The explicit length is needed because the string would otherwise end at the zero byte.
    EXPECT_THROW(ini.WriteString("s", "k", std::string("a\0b", 3)), ECorvane);
    EXPECT_EQ(Get(dir / "r.ini"), "[s]\nk=v\n");

    // Missing parent folders are not created; the write fails instead.
    IniFile nowhere(dir / "no/such/folder/x.ini");
    EXPECT_THROW(nowhere.WriteString("s", "k", "v"), ECorvane);
}

TEST(IniFile, UnreadableFileIsNotReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    Put(dir / "p.ini", "[s]\nk=v\n");
    ::chmod((dir / "p.ini").c_str(), 0);
    IniFile ini(dir / "p.ini");
    // A write has to carry over the existing lines, so a file that cannot be read must fail the
    // write. Treating it as empty would replace [s] with only the new key.
    EXPECT_THROW(ini.WriteString("s", "other", "x"), ECorvane);
    ::chmod((dir / "p.ini").c_str(), 0644);
    EXPECT_EQ(Get(dir / "p.ini"), "[s]\nk=v\n");
}

TEST(IniFile, TwoProcessesWritingAtOnceLoseNothing) {
    TempDir dir;
    const std::string file = dir / "shared.ini";
    constexpr int kWriters = 4, kKeys = 60;
    // Writers 0 and 2 share section W0, and 1 and 3 share W1, so they compete within a section as
    // well as for the file. The writer number in the key name makes all 240 keys distinct, so a
    // missing one can only be a lost update.
    ASSERT_TRUE(RunForkedWriters(kWriters, [&](int w) {
        IniFile ini(file);
        for (int k = 0; k < kKeys; ++k) ini.WriteInteger("W" + std::to_string(w % 2), "k" + std::to_string(w) + "_" + std::to_string(k), k);
    }));
    IniFile ini(file);
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(ini.ReadInteger("W" + std::to_string(w % 2), "k" + std::to_string(w) + "_" + std::to_string(k), -1), k)
                << w << "/" << k;
    EXPECT_EQ(ini.ReadSections().size(), 2u);
}
