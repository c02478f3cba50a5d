/*
 * Turns Pascal source text into a flat list of tokens in one pass over the bytes. Each round of
 * the main loop skips blanks and comments, notes the position, then lets the next character decide
 * what kind of token to read. The read position, row and line start are shared by the whole pass,
 * so code that steps over a line break must report it or later positions drift. Malformed input
 * throws a CompileError and no list is returned; otherwise the list ends with an End token.
 */
#include "script/Lexer.h"

#include <cstdlib>
#include <set>

#include "platform/CodePage.h"

namespace script {
namespace {

// Entries are lower case because the lookup uses the folded text. Break, Continue and Exit without
// the underscore are not in the set, so they come out as identifiers.
const std::set<std::string>& Keywords() {
    static const std::set<std::string> k = {
        "and", "array", "as", "begin", "break_", "case", "class", "const", "constructor", "continue_", "div", "do",
        "downto", "else", "end", "except", "exit_", "external", "finally", "for", "forward", "function", "goto", "if",
        "in", "is", "label", "mod", "nil", "not", "of", "or", "out", "procedure", "program", "raise", "record",
        "repeat", "set", "shl", "shr", "then", "to", "try", "type", "until", "uses", "var", "while", "with", "xor",
        "unit", "interface", "implementation", "initialization", "finalization"};
    return k;
}

}  // namespace

std::vector<Token> Tokenize(const std::string& src) {
    std::vector<Token> out;
    std::size_t p = 0, n = src.size();
    // Editors on the system's home platform start UTF-8 files with a byte-order mark.
    if (src.compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;
    int row = 1;
    // Starts after a byte-order mark, so the first visible character is still in column 1.
    std::size_t lineStart = p;
    // Columns count bytes: a tab is one column and a UTF-8 letter may take several.
    auto col = [&](std::size_t at) { return static_cast<int>(at - lineStart) + 1; };
    // Takes the position of the line break itself; the new line begins one byte later.
    auto newline = [&](std::size_t at) { ++row; lineStart = at + 1; };
    while (true) {
        // Blanks and comments.
        while (p < n) {
            char c = src[p];
            if (c == '\n') { newline(p); ++p; }
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\f') ++p;
            else if (c == '/' && p + 1 < n && src[p + 1] == '/') { while (p < n && src[p] != '\n') ++p; }
            else if (c == '{') {
                // The opening position is kept so that the error points at the brace and not at
                // the end of the source. Braces don't nest: the first closing one ends the
                // comment.
                int r = row, cl = col(p);
                while (p < n && src[p] != '}') { if (src[p] == '\n') newline(p); ++p; }
                if (p >= n) throw CompileError{r, cl, "Unterminated comment"};
                ++p;
            } else if (c == '(' && p + 1 < n && src[p + 1] == '*') {
                int r = row, cl = col(p);
                // Both characters are skipped first, so the star in "(*)" can't serve as the
                // closing one too.
                p += 2;
                while (p + 1 < n && !(src[p] == '*' && src[p + 1] == ')')) { if (src[p] == '\n') newline(p); ++p; }
                // The loop needs two characters to see an end mark, so stopping with fewer than
                // two left means none was found.
                if (p + 1 >= n) throw CompileError{r, cl, "Unterminated comment"};
                p += 2;
            } else break;
        }
        Token t;
        t.row = row;
        t.col = col(p);
        // The token keeps its default kind End and has the position just past the source, where
        // errors about a premature end can point.
        if (p >= n) { out.push_back(t); break; }
        char c = src[p];
        auto isIdStart = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'; };
        auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
        if (isIdStart(c)) {
            std::size_t b = p;
            while (p < n && (isIdStart(src[p]) || isDigit(src[p]))) ++p;
            t.raw = src.substr(b, p - b);
            t.text = platform::LowerAscii(t.raw);
            t.kind = Keywords().count(t.text) ? Tok::Keyword : Tok::Ident;
        } else if (isDigit(c)) {
            std::size_t b = p;
            while (p < n && isDigit(src[p])) ++p;
            bool real = false;
            // The dot counts as a decimal point only when a digit follows, so "1..5" gives the
            // integer 1, the symbol ".." and the integer 5.
            if (p + 1 < n && src[p] == '.' && isDigit(src[p + 1])) {
                real = true;
                ++p;
                while (p < n && isDigit(src[p])) ++p;
            }
            if (p < n && (src[p] == 'e' || src[p] == 'E')) {
                // Looks ahead with q and moves p only once a digit is certain. In "2else" the e is
                // left alone, giving the integer 2 and the keyword else.
                std::size_t q = p + 1;
                if (q < n && (src[q] == '+' || src[q] == '-')) ++q;
                if (q < n && isDigit(src[q])) {
                    real = true;
                    p = q;
                    while (p < n && isDigit(src[p])) ++p;
                }
            }
            t.text = src.substr(b, p - b);
            if (real) { t.kind = Tok::Real; t.rval = std::strtod(t.text.c_str(), nullptr); }
            else {
                t.kind = Tok::Int;
                errno = 0;
                t.ival = static_cast<std::int64_t>(std::strtoull(t.text.c_str(), nullptr, 10));
            }
        } else if (c == '$') {
            std::size_t b = ++p;
            while (p < n && std::isxdigit(static_cast<unsigned char>(src[p]))) ++p;
            if (p == b) throw CompileError{t.row, t.col, "Invalid number"};
            t.kind = Tok::Int;
            // b is just past the dollar sign, so b - 1 puts the sign back into the text.
            t.text = src.substr(b - 1, p - b + 1);
            // Read as unsigned so that full 64-bit patterns fit: $FFFFFFFFFFFFFFFF becomes -1.
            t.ival = static_cast<std::int64_t>(std::strtoull(src.substr(b, p - b).c_str(), nullptr, 16));
        } else if (c == '\'' || c == '#') {
            // A string: quoted pieces and #nn characters, joined.
            std::string s;
            // Pieces join only when they touch: #65'b' is the one token "Ab", while a blank
            // between them would end the first token.
            while (p < n && (src[p] == '\'' || src[p] == '#')) {
                if (src[p] == '\'') {
                    ++p;
                    while (true) {
                        if (p >= n || src[p] == '\n') throw CompileError{t.row, t.col, "Unterminated string"};
                        if (src[p] == '\'') {
                            // Two quotes in a row stand for one quote within the text, so both are
                            // consumed and the string goes on.
                            if (p + 1 < n && src[p + 1] == '\'') { s += '\''; p += 2; continue; }
                            ++p;
                            break;
                        }
                        s += src[p++];
                    }
                } else {
                    ++p;
                    std::size_t b = p;
                    int base = 10;
                    if (p < n && src[p] == '$') { base = 16; b = ++p; }
                    while (p < n && std::isxdigit(static_cast<unsigned char>(src[p])) && (base == 16 || isDigit(src[p]))) ++p;
                    if (p == b) throw CompileError{t.row, t.col, "Invalid character code"};
                    long code = std::strtol(src.substr(b, p - b).c_str(), nullptr, base);
                    if (code < 128) s += static_cast<char>(code);
                    else {
                        std::u16string w(1, static_cast<char16_t>(code));
                        // Codes 128 to 255 stay a single byte, higher ones become UTF-8: #228 adds
                        // one byte, #8364 adds three.
                        s += code < 256 ? std::string(1, static_cast<char>(code)) : platform::Utf16ToUtf8(w);
                    }
                }
            }
            t.kind = Tok::Str;
            t.text = s;
        } else {
            static const char* two[] = {":=", "<=", ">=", "<>", "..", "+=", "-="};
            t.kind = Tok::Symbol;
            // Pairs are tried before single characters; otherwise ":=" would come out as ":" and
            // "=".
            for (const char* s2 : two)
                if (p + 1 < n && src[p] == s2[0] && src[p + 1] == s2[1]) { t.text = s2; break; }
            if (t.text.empty()) {
                static const std::string one = "+-*/=<>()[],;:.^@";
                if (one.find(c) == std::string::npos) {
                    // The whole character, not the first byte of a UTF-8 sequence.
                    std::size_t e = p + 1;
                    // Bytes from 0xC0 up begin a UTF-8 sequence, and those of the form 10xxxxxx
                    // continue it.
                    if (static_cast<unsigned char>(c) >= 0xC0)
                        while (e < n && (static_cast<unsigned char>(src[e]) & 0xC0) == 0x80) ++e;
                    throw CompileError{t.row, t.col, "Invalid character '" + src.substr(p, e - p) + "'"};
                }
                t.text = std::string(1, c);
            }
            p += t.text.size();
        }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace script
