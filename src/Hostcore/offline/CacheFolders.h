#pragma once
// The cache's folders on disk: where the store lives and how a folder is emptied.
#include <string>

// `sBaseRoot` (ending with "/") when it can be created and written; otherwise the user's cache
// folder ($XDG_CACHE_HOME, else ~/.cache) + "Hostcore/DataBuffer/", logged once per process.
std::string ResolveStoreRoot(const std::string& sBaseRoot);

// Deletes the braced-GUID content files and the index file of `folder` (sub-folders and other
// files stay). A file that cannot be deleted is renamed to a new braced GUID, so that a later
// clearing takes it. Answers the number of files collected.
int ClearDirFiles(const std::string& folder);
