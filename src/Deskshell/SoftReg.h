#pragma once
// The installation facts the host records under HKCU "SOFTWARE\Corvane\<ProductCode>".
#include <string>

// programPath: the running program's file. Nothing is written when the key cannot be opened.
void CheckSoftReg(const std::string& programPath);
