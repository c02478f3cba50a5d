#pragma once
// The class-room single-instance rule: one running instance per program, mutex word and frame
// code; a second one hands over to the first one's window and ends its start.
#include <cstdint>
#include <string>

#include "shared/SharedRecords.h"

struct TControlParams;

// The program's full path with every path separator doubled, "_", the mutex word, the frame code.
std::string ClassRoomMutexName(const std::string& programPath, const std::string& mutexWord,
                               const std::string& frameCode);

// The running instance's window as it recorded it in "RkBrowser_<frame code>.cfg" of the
// Hostcore folder; 0 when there is none.
HWND ReadRunningInstanceHandle(const std::string& hostcoreFolder, const std::string& frameCode, bool useMutex);

// Creates the group's mutex, owned and kept open for the life of the process. False when it
// already existed: the conflict is logged and the running instance's window brought forward.
bool ClaimClassRoom(const TControlParams& params, const std::string& programPath, const std::string& hostcoreFolder);

// The window's own handling of WM_BRING_FRONT raises it and its application; nothing for 0.
inline constexpr std::uint32_t WM_BRING_FRONT = 2358;
void BringRunningInstanceToFront(HWND hwnd);
