#pragma once
// Sending and posting window messages, in a process, between threads and between processes.
//
// In a process: a send on the window's own thread calls the procedure directly; from another
// thread it queues and waits, and the waiting thread keeps serving messages sent to its own
// windows. Between processes: the message travels over the receiver's socket; every blocking
// send has a time-out, only the same user's processes are heard, and messages whose parameters
// are pointers are refused (WM_COPYDATA carries its bytes instead).
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

// Why the calling thread's last send or post failed.
enum class MessageError {
    None,
    InvalidWindow,  // no such window, or its process or thread has ended
    Timeout,        // no answer within the time-out
    Refused,        // the receiver refused it (pointer message, other user, WM_COPYDATA posted)
    Transport,      // the receiver's socket failed
};
MessageError LastMessageError();

// Answers the procedure's result; 0 when it failed (see LastMessageError). A send to another
// process waits at most the cross-process time-out.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// True when the procedure answered within `timeoutMs` (its result in *result); false on
// time-out or failure. Flags are accepted for their classic meaning and change nothing here.
bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                        LRESULT* result);

// Queues the message for the window's thread (order kept per sender and receiver). False for no
// window. WM_COPYDATA cannot be posted. HWND_BROADCAST posts to every top-level window.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Posts WM_QUIT to the calling thread: its message loop (and nested loops) end with `exitCode`.
void PostQuitMessage(int exitCode);
// Posts WM_QUIT to a thread of this process; false when that thread has no message queue.
bool PostThreadQuit(std::uint32_t threadId, int exitCode);

// One number per name for the whole user session (names compared without regard to ASCII case),
// in kFirstRegisteredMessage..kLastRegisteredMessage; 0 for an empty name or a full table.
UINT RegisterWindowMessage(const std::string& name);

// Sends or posts (BSF_POSTMESSAGE) to every top-level window; BSF_IGNORECURRENTTASK leaves out
// the own process. A send waits at most the cross-process time-out per window. Answers a
// positive number when the message went out, -1 on failure.
long BroadcastSystemMessage(UINT flags, UINT* recipients, UINT msg, WPARAM wParam, LPARAM lParam);

// During the handling of a message: the process id of its sender (the own one for messages of
// this process, 0 outside any message).
std::uint32_t MessageSenderPid();
// True while the current message came from another thread or process and its sender waits.
bool InSendMessage();

// Time-out of SendMessage to another process (and of broadcast sends); default 10000 ms.
void SetCrossProcessSendTimeout(UINT timeoutMs);
UINT GetCrossProcessSendTimeout();

}  // namespace platform
