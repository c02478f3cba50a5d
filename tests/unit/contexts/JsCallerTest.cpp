/*
 * Covers the argument list, call name and answer text held by TJsCallerInf. Arguments are appended
 * with a type code and kept as text; the readers convert that text on demand and use the default
 * only when it can't be read, whereas a bad index throws ECorvane. Clear touches the arguments
 * alone. The tests fill plain fields through the concrete class and do the rest through the
 * interface.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Hostcore/contexts/JsCallerInf.h"
#include "platform/Error.h"

namespace {

class JsCaller : public ::testing::Test {
protected:
    TIntfPtr<TJsCallerInf> impl{new TJsCallerInf};
    // Borrowed from impl, which holds the reference, so impl must be declared first.
    IJsCallerInf* js = impl.get();

    // The expected text ends in the index and the present count, so with three arguments index 3
    // gives "3/3" and -1 gives "-1/3". A call that returns normally is recorded as a failure.
    void ExpectIndexError(int idx, const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no error for " << idx;
        } catch (const ECorvane& e) {
            EXPECT_EQ(std::string(e.what()),
                      "TJsCallerInf 下标越界" + std::to_string(idx) + "/" + std::to_string(js->FunCount()));
        }
    }
};

}  // namespace

TEST_F(JsCaller, EveryAddFormStoresItsTypeAndText) {
    js->AddParams(0, 42);
    js->AddParams(1, true);
    js->AddParams(4, "abc");
    js->AddParams(3, 2.0);
    js->AddParams(0, 1e10);  // a 64-bit integer comes as a float with code 0
    js->AddParams(1, false);
    js->AddParams(4, static_cast<const char*>(nullptr));
    js->AddParams(99, "any");
    // The type code is stored as given, even 99, and doesn't influence the text. True becomes "-1"
    // and false "0", 2.0 loses its fraction, 1e10 is written without an exponent, and a null text
    // is kept as an empty one.
    struct Case { std::int32_t type; const char* text; } expected[] = {
        {0, "42"}, {1, "-1"}, {4, "abc"}, {3, "2"}, {0, "10000000000"}, {1, "0"}, {4, ""}, {99, "any"},
    };
    ASSERT_EQ(js->FunCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(js->GetFunParamType(i), expected[i].type) << i;
        EXPECT_STREQ(js->GetFunParamValue(i), expected[i].text) << i;
    }
}

TEST_F(JsCaller, ReadersTakeTheStoredText) {
    js->AddParams(0, -5);
    js->AddParams(1, true);
    js->AddParams(4, "1.25");
    js->AddParams(4, "false");
    js->AddParams(4, "0x1F");
    js->AddParams(0, 1e10);
    // Readers look at the text and not at the type code: "1.25" added with code 4 still reads as
    // the float 1.25, but gives the default 7 as an integer. 1e10 is too large for 32 bits and
    // gives 7 as well. In the "0x1F" row all three values are defaults.
    struct Case { std::int32_t i; double d; bool b; } expected[] = {
        // defaults: i=7, d=0.5, b=true
        {-5, -5, true}, {-1, -1, true}, {7, 1.25, true}, {7, 0.5, false}, {7, 0.5, true}, {7, 1e10, true},
    };
    for (int i = 0; i < js->FunCount(); ++i) {
        EXPECT_EQ(js->GetFunParamAsInteger(i, 7), expected[i].i) << i;
        EXPECT_DOUBLE_EQ(js->GetFunParamAsFloat(i, 0.5), expected[i].d) << i;
        EXPECT_EQ(js->GetFunParamAsBoolean(i, true), expected[i].b) << i;
    }
}

TEST_F(JsCaller, BadIndexesFailWithTheirTextEvenWithADefault) {
    for (int i = 0; i < 3; ++i) js->AddParams(4, "x");
    for (int idx : {3, -1, 1000}) {
        ExpectIndexError(idx, [&] { js->GetFunParamValue(idx); });
        ExpectIndexError(idx, [&] { js->GetFunParamType(idx); });
        // The default of 5 stands in for an unreadable text, never for an argument that doesn't
        // exist.
        ExpectIndexError(idx, [&] { js->GetFunParamAsInteger(idx, 5); });
        ExpectIndexError(idx, [&] { js->GetFunParamAsFloat(idx, 5); });
        ExpectIndexError(idx, [&] { js->GetFunParamAsBoolean(idx, true); });
    }
    js->Clear();
    // After Clear even index 0 is out of range, reported as "0/0".
    ExpectIndexError(0, [&] { js->GetFunParamValue(0); });
}

TEST_F(JsCaller, ClearKeepsNamePackedTextAndAnswer) {
    impl->FFunName = "GetUser";
    // The packed text still lists the argument that Clear drops; the two aren't kept in step.
    impl->FJsonParams = R"({"paramTypes":[4],"paramValues":["a"]})";
    impl->FCallerNO = 12;
    impl->FWebID = 3456;
    js->AddParams(4, "a");
    js->SetRetData("answer");
    js->Clear();
    EXPECT_EQ(js->FunCount(), 0);
    EXPECT_STREQ(js->FunName(), "GetUser");
    EXPECT_STREQ(js->JsonParams(), R"({"paramTypes":[4],"paramValues":["a"]})");
    EXPECT_STREQ(js->GetRetData(), "answer");
    EXPECT_EQ(js->CallerNO(), 12);
    EXPECT_EQ(js->WebID(), 3456);
}

TEST_F(JsCaller, AnswerIsACopyAndNullIsEmpty) {
    EXPECT_STREQ(js->GetRetData(), "");
    std::string source = "reply";
    js->SetRetData(source.c_str());
    // Changing the source afterwards shows that the object holds its own copy.
    source[0] = 'X';
    EXPECT_STREQ(js->GetRetData(), "reply");
    EXPECT_TRUE(js->SetRetData(nullptr));
    EXPECT_STREQ(js->GetRetData(), "");
}

TEST_F(JsCaller, HandedOutTextsSurviveLaterAdditions) {
    js->AddParams(4, "a");  // short enough to live inside the string object itself
    js->AddParams(4, "second");
    const char* first = js->GetFunParamValue(0);
    const char* second = js->GetFunParamValue(1);
    // If growth moved the string objects, a text stored inside one would move with it and the
    // pointers taken above would dangle.
    for (int i = 0; i < 1000; ++i) js->AddParams(0, i);
    EXPECT_STREQ(first, "a");
    EXPECT_STREQ(second, "second");
}
