/*
 * Exercises TAppcontext through its IAppContext interface, with emphasis on who holds references
 * to what. The context owns a parameter object and a script-call object. ControlParams and
 * JsCaller each hand out one more reference to them, which a test either adopts into a TIntfPtr or
 * releases by hand. RefsOf then reads the counts to show that nothing leaked or was dropped too
 * early, also after the context is gone and under many threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Hostcore/contexts/AppContext.h"

namespace {

// The reference count an object holds now.
template <typename T>
std::int32_t RefsOf(T* p) {
    // Release returns the count left after it, so the pair gives the present count without
    // changing it. The caller must hold a reference, or this Release would be the last one.
    p->AddRef();
    return p->Release();
}

}  // namespace

TEST(AppContext, MadeEmpty) {
    TIntfPtr<IAppContext> ctx(new TAppcontext);
    EXPECT_EQ(ctx->CallerNO(), 0);
    EXPECT_EQ(ctx->WebID(), 0);
    auto params = TIntfPtr<IControlParamsInf>::Adopt(ctx->ControlParams());
    auto js = TIntfPtr<IJsCallerInf>::Adopt(ctx->JsCaller());
    EXPECT_EQ(params->GetKeyCount(), 0);
    EXPECT_EQ(js->FunCount(), 0);
    EXPECT_STREQ(js->FunName(), "");
    EXPECT_STREQ(js->JsonParams(), "");
    EXPECT_STREQ(js->GetRetData(), "");
}

TEST(AppContext, PartsAreTheFrameworksOwnObjects) {
    auto* raw = new TAppcontext;
    TIntfPtr<IAppContext> ctx(raw);
    EXPECT_EQ(ctx->Instance(), raw);
    // Written through the concrete class and read back through the interface, which shows that
    // both look at the same object.
    raw->FCallerNO = 5;
    raw->FWebID = 77;
    EXPECT_EQ(ctx->CallerNO(), 5);
    EXPECT_EQ(ctx->WebID(), 77);
    // ControlParams already added a reference for the caller, so Adopt takes that one over instead
    // of adding another.
    auto params = TIntfPtr<IControlParamsInf>::Adopt(ctx->ControlParams());
    auto js = TIntfPtr<IJsCallerInf>::Adopt(ctx->JsCaller());
    EXPECT_EQ(params->Instance(), raw->FControlParamsInf);
    EXPECT_EQ(js->Instance(), raw->FJsCallerInf);
    raw->FControlParamsInf->InnerSetParamValue("Width", "800");
    EXPECT_EQ(params->GetParamAsInteger("Width", 0), 800);
}

TEST(AppContext, EachTakeIsANewReference) {
    TIntfPtr<IAppContext> ctx(new TAppcontext);
    IControlParamsInf* a = ctx->ControlParams();
    IControlParamsInf* b = ctx->ControlParams();
    EXPECT_EQ(a, b);
    EXPECT_EQ(RefsOf(a), 3);  // the context's own and the two taken
    a->Release();
    b->Release();
    // References to the parts are counted on the parts alone: the context stays at one.
    EXPECT_EQ(RefsOf(ctx.get()), 1);
}

TEST(AppContext, PartsOutliveTheContext) {
    auto ctx = TIntfPtr<IAppContext>(new TAppcontext);
    auto params = TIntfPtr<IControlParamsInf>::Adopt(ctx->ControlParams());
    auto js = TIntfPtr<IJsCallerInf>::Adopt(ctx->JsCaller());
    params->SetParamValue("NeedShow", "true");
    js->AddParams(4, "kept");
    ctx.reset();
    EXPECT_TRUE(params->GetParamAsBoolean("NeedShow", false));
    EXPECT_STREQ(js->GetFunParamValue(0), "kept");
    // The context gave up its own reference when it went, so the adopted one is the last.
    EXPECT_EQ(RefsOf(params.get()), 1);
}

TEST(AppContext, QueryInterfaceAnswersItsOwnIdentifiers) {
    TIntfPtr<IAppContext> ctx(new TAppcontext);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ctx->QueryInterface(IAppContext::IID, &out), S_OK);
    EXPECT_EQ(out, ctx.get());
    // A successful query adds a reference that must be released, through the same type that was
    // asked for because out is a void pointer.
    static_cast<IAppContext*>(out)->Release();
    EXPECT_EQ(ctx->QueryInterface(IInterface::IID, &out), S_OK);
    static_cast<IInterface*>(out)->Release();
    EXPECT_EQ(ctx->QueryInterface(IJsCallerInf::IID, &out), E_NOINTERFACE);
    // out still held the pointer of the query before, so a null here shows that a refused query
    // clears it.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RefsOf(ctx.get()), 1);

    auto js = TIntfPtr<IJsCallerInf>::Adopt(ctx->JsCaller());
    EXPECT_EQ(js->QueryInterface(IJsCallerInf::IID, &out), S_OK);
    static_cast<IJsCallerInf*>(out)->Release();
    EXPECT_EQ(js->QueryInterface(IControlParamsInf::IID, &out), E_NOINTERFACE);
}

// References taken and dropped on many threads at once leave the count exact: the object
// survives until the last one goes (the sanitizers see a use after free otherwise).
TEST(AppContext, ReferenceCountIsAtomic) {
    TIntfPtr<IAppContext> ctx(new TAppcontext);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([p = ctx.get()] {
            // Each round is balanced, on the context and on the part, so 8 threads of 20000 rounds
            // must end where they began.
            for (int i = 0; i < 20000; ++i) {
                p->AddRef();
                IJsCallerInf* js = p->JsCaller();
                js->Release();
                p->Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(RefsOf(ctx.get()), 1);
    auto js = TIntfPtr<IJsCallerInf>::Adopt(ctx->JsCaller());
    EXPECT_EQ(RefsOf(js.get()), 2);
}
