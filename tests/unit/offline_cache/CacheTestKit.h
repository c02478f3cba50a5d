/*
 * Builds finished cache records, polls for the cache thread's results and shortens its waits.
 * Tests queue records, start the manager and wait for an effect.
 */
#pragma once
// Records and waits shared by the cache's tests.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "Hostcore/offline/ResManage.h"
#include "unit/platform_services/WaitFor.h"

namespace cachetest {

// The flags and status describe a complete answer worth storing; tests change one of them to see
// the record refused.
inline PCvResoureData Record(const std::string& root, const std::string& dir, const std::string& key,
                             const std::string& body, const std::string& mime = "text/plain", int status = 200) {
    auto* r = new TCvResoureData();
    r->sUrl = "http://h/" + key;
    r->sBufferDir = dir;
    r->sBufferHost = "http://h/";
    r->sStoreRoot = root + dir + "/";
    r->sIndexKey = key;
    r->mResource = body;
    r->MimeType = mime;
    r->iHttpStatus = status;
    r->bNeedSave = true;
    r->bFinished = true;
    return r;
}

// The cache thread answers within milliseconds: look often.
inline bool WaitForCache(const std::function<bool()>& done, int ms = 5000) { return WaitFor(done, ms, 2); }

// Applied before Start in these tests; some then raise saveQuiet again to see a save held back.
inline void FastTimings(TResManage& m) {
    m.Timings.idle = 2;
    m.Timings.saveQuiet = 50;
    m.Timings.probeEvery = 20;
    m.Timings.afterFailure = 1;
    m.Timings.beforeGivingUp = 1;
}

}  // namespace cachetest
