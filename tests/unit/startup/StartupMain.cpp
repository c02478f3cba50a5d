// The test program's own entry: as a child it runs one start-up mode instead of the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "unit/startup/InstalledCopy.h"

int main(int argc, char** argv) {
    if (const char* mode = std::getenv("CORVANE_STARTUP_CHILD")) {
        // A framework process ends at once, without the static destructors' end of the frame.
        const int code = startuptest::ChildMain(mode);
        std::fflush(stdout);
        std::_Exit(code);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
