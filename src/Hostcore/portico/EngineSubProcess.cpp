#include "Hostcore/portico/EngineSubProcess.h"

#include "platform/CommandLine.h"

bool IsEngineSubProcess() {
    auto args = platform::ProcessArguments();
    // Looks only at the last argument; without arguments the answer is false.
    return !args.empty() && args.back().find("prefetch:") != std::string::npos;
}
