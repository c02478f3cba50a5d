#pragma once
// The removable disk's device library and the file "Kv3m8.ini" in its private store. Each use
// loads the library, asks it, and frees it again.
#include <string>

// The device library on the first ready removable drive (A: and B: skipped), or "".
std::string FindUDiskApi();

// Whether the device's store holds "Kv3m8.ini"; false without a usable device library.
template <class TChar>
bool UDiskHasKv3m8();

// The values OldZoneCode and OldMainAppCpbm of the device's "Kv3m8.ini", copied into
// `exeFolder` to be read; kept once found. Empty without a usable device library.
template <class TChar>
std::string ReadOldZoneCode(const std::string& exeFolder);
template <class TChar>
std::string ReadOldMainAppCpbm(const std::string& exeFolder);

// Forgets the kept values (at the end of the binding's life).
template <class TChar>
void ClearWexDeviceCache();
