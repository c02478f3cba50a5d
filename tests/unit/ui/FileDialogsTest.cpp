/*
 * Checks how filter texts are parsed and what a file dialog returns when no presenter is set. An
 * injected function stands in for the user and receives the options. It is shared by the process,
 * so it is cleared after each test; without it a dialog counts as cancelled and returns an empty
 * list.
 */
#include <gtest/gtest.h>

#include "platform/ui/FileDialogs.h"
#include "platform/ui/Presenter.h"

using namespace ui;

namespace {

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override { SetPresenterForTests(nullptr); }
    void TearDown() override { SetFileDialogAnswer({}); }
};

}  // namespace

TEST_F(FileDialogs, FiltersReadAsVclPairsMimeTypesAndExtensions) {
    struct Case {
        std::vector<std::string> in;
        // A filter holds a description, its patterns and its MIME types, in this order.
        std::vector<TFileFilter> out;
    };
    // A "|" makes an entry a row of pairs, so "Pictures|*.png; *.jpg|All|*.*" has four parts and
    // gives two filters. Without one, a slash between two names marks a MIME type and a leading
    // dot an extension: ".xlsx" becomes the pattern "*.xlsx" and stays the description. An empty
    // description is replaced by the patterns.
    const Case cases[] = {
        {{"Text files|*.txt;*.log"}, {{"Text files", {"*.txt", "*.log"}, {}}}},
        // Several pairs in one entry, blanks around the patterns, an empty description.
        {{"Pictures|*.png; *.jpg|All|*.*", "|*.pdf"},
         {{"Pictures", {"*.png", "*.jpg"}, {}}, {"All", {"*.*"}, {}}, {"*.pdf", {"*.pdf"}, {}}}},
        {{"application/pdf", ".xlsx", "*.doc;*.docx"},
         {{"application/pdf", {}, {"application/pdf"}}, {".xlsx", {"*.xlsx"}, {}}, {"*.doc;*.docx", {"*.doc", "*.docx"}, {}}}},
        // Nothing usable: a pair without patterns, a bare word, a lone dot or slash, an odd last part.
        {{"Empty|", "Empty| ; ", "txt", ".", "/", "text/", "Orphan|*.a|Dangling"}, {{"Orphan", {"*.a"}, {}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFileFilters(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST_F(FileDialogs, HeadlessWithoutAnAnswerIsCancelled) {
    for (auto mode : {TFileDialogMode::fdOpen, TFileDialogMode::fdOpenMultiple, TFileDialogMode::fdOpenFolder, TFileDialogMode::fdSave}) {
        TFileDialogOptions o;
        o.Mode = mode;
        EXPECT_TRUE(RunFileDialog(o).empty());
    }
}

TEST_F(FileDialogs, InjectedAnswerSeesTheOptionsAndComesBackWithoutEmptyPaths) {
    TFileDialogOptions seen;
    std::vector<std::string> answer;
    // The function reads answer when it is called, so one registration serves all rows and each
    // row only changes the variable.
    SetFileDialogAnswer([&](const TFileDialogOptions& o) {
        seen = o;
        return answer;
    });
    struct Case {
        TFileDialogMode mode;
        std::vector<std::string> answer, expected;
    };
    // Empty paths are dropped wherever they stand: the save row that starts with "" still gives
    // "/tmp/out.pdf". An answer with no paths reads as cancelled.
    const Case cases[] = {
        {TFileDialogMode::fdOpen, {"/tmp/a.txt"}, {"/tmp/a.txt"}},
        {TFileDialogMode::fdOpenMultiple, {"/tmp/a.txt", "", "/tmp/b.txt"}, {"/tmp/a.txt", "/tmp/b.txt"}},
        {TFileDialogMode::fdOpenFolder, {"/tmp"}, {"/tmp"}},
        {TFileDialogMode::fdSave, {"", "/tmp/out.pdf"}, {"/tmp/out.pdf"}},
        {TFileDialogMode::fdSave, {}, {}},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        TFileDialogOptions o;
        o.Mode = c.mode;
        o.Title = "选择文件";
        o.DefaultName = "/tmp/报表.pdf";
        o.Filters = {"PDF|*.pdf"};
        // The owner is only compared as a number here, to show that it reaches the function
        // unchanged.
        o.Owner = 1234;
        EXPECT_EQ(RunFileDialog(o), c.expected) << int(c.mode);
        EXPECT_EQ(seen.Mode, c.mode);
        EXPECT_EQ(seen.Title, "选择文件");
        EXPECT_EQ(seen.DefaultName, "/tmp/报表.pdf");
        EXPECT_EQ(seen.Filters, std::vector<std::string>{"PDF|*.pdf"});
        EXPECT_EQ(seen.Owner, HWND(1234));
    }
    // Taking the answer away cancels again.
    SetFileDialogAnswer({});
    EXPECT_TRUE(RunFileDialog({}).empty());
}
