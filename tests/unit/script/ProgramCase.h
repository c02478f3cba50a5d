#pragma once
// A small program and the text it must print. The Programs suite runs every table of them.
#include <gtest/gtest.h>

#include <ostream>

#include "RunScript.h"

struct ProgramCase {
    const char* name;
    const char* source;
    const char* expected;
};

inline void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class Programs : public ::testing::TestWithParam<ProgramCase> {};
