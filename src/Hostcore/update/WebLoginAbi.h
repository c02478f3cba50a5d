#pragma once
// How the outside web-login library meets the framework.
//
// The web-login library registers the process-wide class kWebLoginClassName, its
// window-procedure field carrying the address of the library's root table (an array of
// pointer-sized entries).
#include <cstdint>

#include "platform/GlobalClasses.h"

inline constexpr const char* kWebLoginClassName = "corvane.cvweblogin.class";

extern "C" {

// Root entries 2 (attach) and 3 (detach): the address of the framework's interface variable,
// which the library may replace, and the framework library's module handle.
using TWebLoginAttach = void (*)(void** intf, void* frameworkModule);
// Root entry 5 points at a function of this type; its result points at an interface pointer.
using TWebLoginGetObject = void** (*)(void* root);
// That interface's method table: the offline login page setter, taking an OLE string.
using TWebLoginSetOfflinePage = void (*)(void* self, char16_t* url);
}

inline constexpr int kWebLoginAttachEntry = 2;
inline constexpr int kWebLoginDetachEntry = 3;
inline constexpr int kWebLoginObjectEntry = 5;
// The 24th method, counting the three reference-counting methods as the first three.
inline constexpr int kSetOfflinePageSlot = 23;
