#pragma once
// The library call of a "corvane://DLL/" address: library/function/arguments..., the library
// taken only from the program's folder or the folder above it, its answer run as JavaScript.
#include <string>
#include <vector>

class TMyBrowser;

// The items of the text after "corvane://DLL/": split at every "/" and, outside double quotes,
// at every blank or control character; trimmed, a quoted item without its quotes, empty ones
// dropped.
std::vector<std::string> SplitLibraryCallItems(const std::string& rest);

// The library file for a bare name from an address (mapped as every library name is): the
// program's folder, else the folder above it; "" when the name is no bare file name or neither
// file exists.
std::string LibraryCallPath(const std::string& name);

// Loads the library (it stays loaded), calls its export with the arguments and, when it answers
// true with a text, runs that text in the page. Anything missing or refused does nothing but log.
void CallDllFromUrl(TMyBrowser& view, const std::string& rest);
