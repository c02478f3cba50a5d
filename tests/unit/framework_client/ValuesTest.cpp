// Typed values into a call's arguments, and the host's log-line format.
#include <gtest/gtest.h>

#include "Deskshell/ConstFormat.h"
#include "Deskshell/ConstValues.h"
#include "Deskshell/FillJsCallerInf.h"
#include "Hostcore/contexts/JsCallerInf.h"
#include "platform/Error.h"

namespace {

// Flattens the list into (type, text) pairs in index order, so one comparison checks count, order,
// type and text together.
std::vector<std::pair<int, std::string>> Arguments(IJsCallerInf* list) {
    std::vector<std::pair<int, std::string>> out;
    for (int i = 0; i < list->FunCount(); ++i) out.emplace_back(list->GetFunParamType(i), list->GetFunParamValue(i));
    return out;
}

}  // namespace

TEST(FillJsCallerInf, EachKindOfValueBecomesOneTypedArgument) {
    // Several kinds share a type: Integer and Int64 give 0, Extended and Currency give 3, the text
    // kinds give 4. True is written as -1, not 1. Currency is an integer scaled by 10000, so
    // 123456 reads 12.3456. A null pointer is accepted as type 4 with the text "null"; the next
    // test shows a non-null one is refused.
    struct Case {
        TVarRec value;
        int type;
        std::string text;
    } cases[] = {
        {TVarRec::Integer(-42), 0, "-42"},
        {TVarRec::Boolean(true), 1, "-1"},
        {TVarRec::Boolean(false), 1, "0"},
        {TVarRec::Extended(1.5), 3, "1.5"},
        {TVarRec::CurrencyScaled(123456), 3, "12.3456"},
        {TVarRec::Int64(5000000000LL), 0, "5000000000"},
        {TVarRec::Ansi("x", vtChar), 4, "x"},
        {TVarRec::Ansi("ansi"), 4, "ansi"},
        {TVarRec::Ansi("short", vtString), 4, "short"},
        {TVarRec::Wide(u"中文"), 4, "中文"},
        {TVarRec::Wide(u"w", vtWideChar), 4, "w"},
        {TVarRec::Pointer(nullptr), 4, "null"},
    };
    for (const Case& c : cases) {
        TIntfPtr<IJsCallerInf> list(new TJsCallerInf());
        EXPECT_TRUE(FillJsCallerInf(list.get(), {c.value}));
        EXPECT_EQ(Arguments(list.get()), (std::vector<std::pair<int, std::string>>{{c.type, c.text}})) << c.text;
    }
}

TEST(FillJsCallerInf, AKindWithoutATypeFailsAndKeepsWhatCameBefore) {
    int object = 0;
    struct Case {
        TVarRec value;
        const char* message;
    } cases[] = {
        {TVarRec::Pointer(&object), "not support type: 5"},
        {TVarRec::Pointer(&object, vtObject), "not support type: 7"},
        {TVarRec::Pointer(&object, vtInterface), "not support type: 14"},
    };
    for (const Case& c : cases) {
        TIntfPtr<IJsCallerInf> list(new TJsCallerInf());
        try {
            // The refused value stands between two good ones. The list must end as just "1", so
            // arguments are appended one by one, nothing is rolled back, and the 2 is not reached.
            FillJsCallerInf(list.get(), {TVarRec::Integer(1), c.value, TVarRec::Integer(2)});
            FAIL() << c.message;
        } catch (const ECorvane& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(Arguments(list.get()), (std::vector<std::pair<int, std::string>>{{0, "1"}}));
    }
}

TEST(ConstFormat, FillsThePlaceholdersAndNeverFails) {
    // A missing argument becomes empty text, text given to %d is printed as it is, and a lone % at
    // the end stays. %x writes capitals, 255 as FF. 1.005 has no exact double and lies slightly
    // below, so two decimals give 1.00, not 1.01.
    struct Case {
        const char* format;
        TConstArray args;
        const char* text;
    } cases[] = {
        {"CallJsFunction iCallerNo=%d", Consts(12), "CallJsFunction iCallerNo=12"},
        {"%s[%s]%s", Consts("a", std::string("b"), std::u16string(u"中")), "a[b]中"},
        {"[%5d|%-4s|%x]", Consts(42, "ab", 255), "[   42|ab  |FF]"},
        {"%.2f %g", Consts(1.005, 0.5), "1.00 0.5"},
        {"%s %s", Consts(true, 1.5), "True 1.5"},
        {"100%% %d", Consts(1), "100% 1"},
        {"%d and %s", Consts(1), "1 and "},
        {"%d", Consts("text"), "text"},
        {"ends in %", Consts(1), "ends in %"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatConsts(c.format, c.args), c.text) << c.format;
}
