#pragma once
// Pascal tokens with their row and column (both from 1).
#include <cstdint>
#include <string>
#include <vector>

namespace script {

enum class Tok : std::uint8_t {
    End, Ident, Int, Real, Str, Symbol, Keyword
};

struct Token {
    Tok kind = Tok::End;
    std::string text;   // identifiers and keywords lower case; the symbol; the string's value
    std::string raw;    // identifiers as written
    std::int64_t ival = 0;
    double rval = 0;
    int row = 1, col = 1;
};

// A compile error with its position.
struct CompileError {
    int row, col;
    std::string message;
};

std::vector<Token> Tokenize(const std::string& source);  // throws CompileError

}  // namespace script
