#pragma once
// Moves work of the native scheme to the main thread: plug-in libraries are loaded and freed
// there, and plug-in methods that ask for it run there, while the calling thread waits.
#include "shared/native/WebNativeIntf.h"

class TMainThreadWnd {
public:
    // On the main thread the method runs at once; elsewhere it runs on the main thread while the
    // caller waits (serving messages to its own windows meanwhile). The main thread must never
    // wait for a thread that is inside Synchronize.
    static void Synchronize(const TThreadMethod& AMethod);
};
