// The log writer's export: the host program hands its own formatted lines to the daily log.
#include "Hostcore/exports/Exports.h"
#include "shared/LogWriter.h"

extern "C" HOSTCORE_EXPORT void WriteLog(const char* text) {
    try {
        WriteLogLine(text ? text : "");
    } catch (...) {
    }
}
