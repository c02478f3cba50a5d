#pragma once
// Zeroed UTF-16 buffers that an outside library writes a text into.
#include <cstddef>
#include <string>
#include <vector>

class TWideBuffer {
public:
    explicit TWideBuffer(std::size_t bytes) : FChars(bytes / sizeof(char16_t), u'\0') { FPointer = FChars.data(); }
    TWideBuffer(const TWideBuffer&) = delete;
    TWideBuffer& operator=(const TWideBuffer&) = delete;

    // What the library gets: a reference to a pointer to the buffer.
    char16_t** Ref() { return &FPointer; }
    // The text read within the buffer itself: up to its first zero or its end, wherever the
    // library may have turned the pointer.
    std::string Text() const;

private:
    std::vector<char16_t> FChars;
    char16_t* FPointer;
};

// The UTF-8 form of at most `count` characters, ending at the first zero.
std::string ReadWideText(const char16_t* chars, std::size_t count);
// The UTF-8 form of a zero-terminated text; "" for null.
std::string ReadWideText(const char16_t* text);
