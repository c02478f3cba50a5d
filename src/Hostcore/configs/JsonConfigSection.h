#pragma once
// ".cfg": a JSON file read whole on first use; from then on reads and writes work on memory,
// and writes are never saved. Until the file exists every access tries to load it again.
#include "Hostcore/configs/ConfigSection.h"

class TJsonConfigSection final : public TBaseConfigSection {
public:
    using TBaseConfigSection::TBaseConfigSection;

protected:
    // Only members of the top-level object that are objects count, as sections; their members'
    // values are taken in text form and macro-expanded. A file that is not a JSON object still
    // counts as loaded and leaves the configuration empty.
    bool LoadFromFile(bool bForRead, const std::string& sCfgFile) override;
};
