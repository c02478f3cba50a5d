/*
 * Makes and hands out the process's one frame, and holds its macro expansion, its registries of
 * contexts and windows, and its lookup of offline hosts. The constructor plugs SetMacroValue into
 * the configuration reader, and the destructor unplugs it.
 */
#include "Hostcore/portico/Portico.h"

#include <algorithm>

#include "Hostcore/configs/ConfigMacros.h"
#include "Hostcore/portico/EngineSubProcess.h"
#include "Hostcore/portico/OfflineCache.h"
#include "platform/CodePage.h"
#include "shared/KeyValueText.h"
#include "shared/LogWriter.h"

namespace {

std::mutex gInstanceLock;
std::unique_ptr<TPortico> gInstance;

}  // namespace

TPortico::TPortico() : FbEngineSubProcess(::IsEngineSubProcess()) {
    // Configuration file names and values may refer to the manifest's macros.
    SetConfigMacroExpander([this](const std::string& value) { return SetMacroValue(value); });
}

// The expander captured this frame, so it must be cleared before the frame goes.
TPortico::~TPortico() { SetConfigMacroExpander({}); }

std::string TPortico::SetMacroValue(const std::string& sValue) const {
    if (sValue.find("$(") == std::string::npos) return sValue;
    // Macros that refer to each other can double a text with every entry: the expansion stops
    // before a text outgrows the bound, so no manifest can take all memory.
    const std::size_t bound = std::max(kMacroExpansionLimit, sValue.size());
    std::string result = sValue;
    // One pass in list order: a value may refer to macros further down, not to earlier ones. With
    // A = "$(B)x" before B = "1", "$(A)" becomes "$(B)x", then "1x"; with B listed first it stays
    // "$(B)x".
    for (const auto& [name, value] : FlstMacro.Items()) {
        if (!ReplaceTextWithin(result, "$(" + name + ")", value, false, bound)) {
            WriteLogLine("宏展开超过" + std::to_string(bound) + "字节，$(" + name + ")及其后的宏未展开");
            break;
        }
    }
    return result;
}

bool TPortico::RegContext(const std::string& sContextName, void* pContent) {
    return FLstContext.Insert(sContextName, pContent);
}

bool TPortico::UnRegContext(const std::string& sContextName, void* /*pContent*/) {
    return FLstContext.Delete(sContextName);
}

// Null means either an unknown name or one registered with a null pointer.
void* TPortico::GetContext(const std::string& sContextName) const {
    TStrOrderListNode* node = nullptr;
    return FLstContext.Search(sContextName, node) ? node->Data : nullptr;
}

bool TPortico::AppendForm(const std::string& sName, void* aFrm) {
    if (sName.empty()) return false;
    return FlstForms.Insert(sName, aFrm);
}

void* TPortico::GetForm(const std::string& sName) const {
    TStrOrderListNode* node = nullptr;
    return !sName.empty() && FlstForms.Search(sName, node) ? node->Data : nullptr;
}

bool TPortico::DeleteFrom(const std::string& sName) { return !sName.empty() && FlstForms.Delete(sName); }

std::string TPortico::GetBufferDir(const std::string& sUrl, std::string& sBufferHost) const {
    // The first match wins, not the longest, so a narrower prefix must be listed before a wider
    // one that also covers it.
    for (const auto& [name, prefix] : FlstOffLineHost.Items()) {
        if (sUrl.size() >= prefix.size() && platform::SameTextAscii(sUrl.substr(0, prefix.size()), prefix)) {
            sBufferHost = prefix;
            return name;
        }
    }
    return {};
}

void TPortico::LoadOfflineBuffer() {
    if (FlstOffLineHost.Empty()) return;
    StartOfflineCache(ControlParams.BufferDir, ControlParams.sVerUrl, FlstOffLineHost, ControlParams.iRequestTimeOut);
}

TPortico& GetPortico() {
    // The lock covers making the frame, not later use of its members. It is not recursive, so
    // TPortico's constructor must not call GetPortico.
    std::lock_guard<std::mutex> guard(gInstanceLock);
    if (!gInstance) gInstance = std::make_unique<TPortico>();
    return *gInstance;
}

// References taken from GetPortico earlier dangle after this.
void ResetPorticoForTests() {
    std::lock_guard<std::mutex> guard(gInstanceLock);
    gInstance.reset();
}
