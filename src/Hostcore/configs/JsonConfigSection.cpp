/*
 * Loads a JSON file into the inherited map, two levels deep.
 */
#include "Hostcore/configs/JsonConfigSection.h"

#include "Hostcore/configs/ConfigMacros.h"
#include "platform/FileNames.h"
#include "shared/json/Json.h"

bool TJsonConfigSection::LoadFromFile(bool, const std::string& sCfgFile) {
    std::string path = platform::MapPath(sCfgFile);
    if (!platform::FileExists(path)) return false;
    // Runs only once the file is found, so values written to memory before then last until that
    // moment and are dropped here.
    Clear();
    auto root = cvjson::ParseFile(path);
    // Returning true stops further attempts to parse an unusable file.
    if (!root || !root->is_object()) return true;
    for (auto section = root->begin(); section != root->end(); ++section) {
        if (!section->is_object()) continue;
        for (auto item = section->begin(); item != section->end(); ++item)
            TBaseConfigSection::WriteValue(section.key(), item.key(), ExpandConfigMacros(cvjson::AsText(*item)));
    }
    return true;
}
