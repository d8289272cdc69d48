// Loading the global managers: the engine start reads them from the global managers file into
// their table slots, the early ones before graphics and the rest after.
#pragma once
#include <cstdint>
#include "Runtime/Utilities/BasicString.h"

// The global managers file: the manager of table slot i is its object with local identifier
// i + 1. Its asset file holds the PreloadData as local identifier 1.
constexpr const char* kGlobalGameManagersPath = "globalgamemanagers";
constexpr const char* kGlobalGameManagersAssetsPath = "globalgamemanagers.assets";

// Before graphics: loads slots 0, 1, 10, 6, 11 and 16 and stops at the first that is missing or
// of the wrong class (its slot stays empty). Returns the error text, empty on success.
basic_string LoadEarlyGlobalGameManagers(const char* path);
// The remaining global managers whose slot bit is set in indexMask and whose class the build
// registers, then the PreloadData's assets and the whole asset file. An object of the wrong
// class is reported and leaves its slot empty. Returns the error text, empty on success.
basic_string LoadGlobalGameManagers(const char* path, const char* assetPath, uint32_t indexMask);
