/*
 * Claims a named mutex built from program path, mutex word and frame code, so that a second start
 * in the same group is detected. The process that finds the name taken logs it, looks up the
 * recorded window handle and posts that window a message. Each mutex, claimed or not, moves into a
 * list that gLock guards.
 */
#include "Hostcore/startup/ClassRoom.h"

#include <charconv>
#include <memory>
#include <mutex>
#include <vector>

#include "Hostcore/portico/PorticoSettings.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/NamedMutex.h"
#include "shared/LogWriter.h"

namespace {

std::mutex gLock;
// Handles stay open until the process ends, so that the group stays claimed.
std::vector<std::unique_ptr<platform::NamedMutex>> gHeld;

}  // namespace

std::string ClassRoomMutexName(const std::string& programPath, const std::string& mutexWord,
                               const std::string& frameCode) {
    std::string name;
    // "/opt/app" with word "M" and code "7" gives "//opt//app_M7"; no single separator of the path
    // survives.
    for (char c : programPath) name += (c == '/' || c == '\\') ? std::string("//") : std::string(1, c);
    return name + "_" + mutexWord + frameCode;
}

HWND ReadRunningInstanceHandle(const std::string& hostcoreFolder, const std::string& frameCode, bool useMutex) {
    platform::IniFile ini(hostcoreFolder + "RkBrowser_" + frameCode + ".cfg");
    const std::string text = ini.ReadString("TfrmSubBrowser", useMutex ? "MutexHandle" : "Handle", "0");
    HWND handle = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), handle);
    // The whole text must parse: "12x", an empty value or an overflowing number gives 0, which
    // BringRunningInstanceToFront ignores.
    return ec == std::errc() && end == text.data() + text.size() ? handle : 0;
}

void BringRunningInstanceToFront(HWND hwnd) {
    if (hwnd != 0) platform::PostMessage(hwnd, WM_BRING_FRONT, 0, 0);
}

bool ClaimClassRoom(const TControlParams& params, const std::string& programPath, const std::string& hostcoreFolder) {
    auto mutex = std::make_unique<platform::NamedMutex>(
        ClassRoomMutexName(programPath, params.CorvaneClassRoomMutex, params.gsFrameCode));
    // Read before the move below, which leaves mutex null.
    const bool created = mutex->Created();
    if (created) mutex->Lock(0);
    {
        std::lock_guard<std::mutex> guard(gLock);
        gHeld.push_back(std::move(mutex));
    }
    if (created) return true;
    WriteLogLine("发现该进程已经存在，本次启动将取消。");
    BringRunningInstanceToFront(ReadRunningInstanceHandle(hostcoreFolder, params.gsFrameCode, params.gUseMutex));
    return false;
}
