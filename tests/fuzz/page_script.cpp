// Page scripts (".pas") come from servers: compiling any text ends with a program or with one
// error that points into the text, and compiling it again gives the same answer.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "script/Engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    script::CompileMessage error, again;
    const bool compiled = script::ScriptEngine().Compile(source, error);
    FUZZ_CHECK(script::ScriptEngine().Compile(source, again) == compiled);
    if (compiled) return 0;
    FUZZ_CHECK(!error.text.empty());
    FUZZ_CHECK(error.text == again.text && error.row == again.row && error.col == again.col);
    const int lines = 1 + static_cast<int>(std::count(source.begin(), source.end(), '\n'));
    FUZZ_CHECK(error.row >= 0 && error.row <= lines + 1);
    return 0;
}
