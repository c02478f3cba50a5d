#include <gtest/gtest.h>

#include "platform/NetAdapters.h"

using namespace platform;

// The machine's own cards differ everywhere; what must hold is the form of what comes back.
TEST(NetAdapters, SystemSourceListsCardsWithHexAddresses) {
    auto source = MakeSystemAdapterSource();
    for (const auto& name : source->Names()) {
        EXPECT_NE(name, "lo");
        for (bool current : {false, true}) {
            std::string a = source->Address(name, current);
            EXPECT_TRUE(a.empty() || a.find_first_not_of("0123456789ABCDEF") == std::string::npos) << name << " " << a;
        }
    }
    EXPECT_EQ(source->Address("lo", true), "");  // all zeros is no address
    EXPECT_EQ(source->Address("../../etc", true), "");
    EXPECT_EQ(source->Address("no-such-if0", false), "");
}
