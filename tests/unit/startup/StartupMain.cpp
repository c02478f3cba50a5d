// The test program's own entry: as a child it runs one start-up mode instead of the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include "unit/startup/InstalledCopy.h"

int main(int argc, char** argv) {
    if (const char* mode = std::getenv("CORVANE_STARTUP_CHILD")) return startuptest::ChildMain(mode);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
