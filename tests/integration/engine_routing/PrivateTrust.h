#pragma once
// The system's file of trusted authorities replaced for this process and everything it starts,
// in a mount namespace of their own: the machine's file, and every other process's view of it,
// stay as they are. The engine's TLS reads only that file, so this is how a test makes it trust
// a server of its own.
#include <string>

namespace enginetest {

extern const char* const kSystemTrustFile;

// Shows `bundle` (a PEM file) at kSystemTrustFile from now on. Must run while the process has one
// thread: the namespace is the calling thread's, and one without root needs a user namespace,
// which a process of several threads cannot enter. False with the reason when it cannot be done.
bool TrustOnlyInPrivateMounts(const std::string& bundle, std::string& reason);

// A whole file; "" when it cannot be read.
std::string Contents(const std::string& path);

}  // namespace enginetest
