#pragma once
// What a library named by a "corvane://DLL/" address exports, as seen from C.
//
//   unsigned char Name(char16_t* const* args, int32_t high, char16_t** result);
//
// args: high + 1 zero-terminated UTF-16 texts, each an OLE string (its length in bytes stands in
// the 4 bytes before it); null and high = -1 when there are none. They belong to the caller and
// live only during the call. *result is null on entry; the library may set it to a zero-
// terminated UTF-16 text of its own, which the caller hands back to the library's export
// CORVANE_URL_RESULT_FREE when it is done with it. A non-zero low byte answers true.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char (*TUrlLibraryFunction)(char16_t* const* args, int32_t high, char16_t** result);
typedef void (*TUrlLibraryFree)(char16_t* text);

#ifdef __cplusplus
}
#endif

#define CORVANE_URL_RESULT_FREE "CvFreeUrlResult"
