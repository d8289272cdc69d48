// GI data files: one file per GUID and kind in a scene's GI data folder, named "<first two hex
// digits>/<32 hex digits>.<kind>" after the GUID's bytes; the kinds "iws", "rsc" and "rpc" carry
// the kit's target name as a second extension (".iws.neo"). A system's data are six files
// ("iws", "vis", "rsc", "rgb", "ecm", "caw"), a probe set's two ("rpc", "pos").
//
// The readers take an open stream and check every count against what is left of it before
// anything is allocated. The loaders open one file each through the file system, read it through
// a KestuGeoStream and log what fails; a system or probe set is kept only when all its files
// loaded. Any thread: nothing here is shared.
#pragma once
#include <cstdint>
#include <kits/enlighten/geo.h>
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/Hash128.h"

class FileAccessor;

// The kit's target name of an index: 0 "ref", 1 "sse", 2 to 4 "nil", 5 and -1 (this kit) "neo",
// any other "nil".
const char* GetEnlightenTargetName(int32_t target);
// "<2 hex digits>/<32 hex digits>.<extension>" of the GUID's bytes in memory order.
basic_string GetGIDataFileName(const Hash128& guid, const char* extension);
// Opens the base folder joined with the relative name for reading (made absolute through the file
// system when it does not call the folder absolute). On failure logs "Failed opening GI file at
// relative path: '<name>'. Absolute path: '<path>'." and answers false.
bool OpenGIDataFile(FileAccessor& file, const char* baseFolder, const char* relativeName);

// u32 length, then length bytes: the bytes (kit allocator, kVisibilityDataAllocationName, aligned
// to 16), or null.
void* ReadVisibilityData(Geo::IGeoInputStream* stream);
// s32 width, s32 height, then width x height 32-bit chart indices. A map of no texels succeeds
// without values; negative sizes fail. The map's old values are freed on success.
bool ReadChartMap(ChartMap& map, Geo::IGeoInputStream* stream);
// u32 count, then count x 16 bytes.
bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoInputStream* stream);

// The per-kind loaders: each fills its field of the record from the folder (replacing what was
// there) and answers whether the file opened and its reader succeeded; a reader's failure logs
// "Failed reading from: '<name>'.".
bool LoadInputWorkspaceFile(const char* folder, const Hash128& guid, RadiosityData& data);
bool LoadVisibilityDataFile(const char* folder, const Hash128& guid, RadiosityData& data);
bool LoadRadSystemCoreFile(const char* folder, const Hash128& guid, RadiosityData& data);
bool LoadRGBXTextureFile(const char* folder, const Hash128& guid, RadiosityData& data);
bool LoadChartMapFile(const char* folder, const Hash128& guid, RadiosityData& data);
bool LoadMaterialDataFile(const char* folder, const Hash128& guid, RadiosityData& data);
bool LoadRadProbeSetCoreFile(const char* folder, const Hash128& guid, ProbeSetData& data);
bool LoadProbeSetPositionsFile(const char* folder, const Hash128& guid, ProbeSetData& data);

// A system's six files in order, every one of them tried; the record (its GUID the given one) when
// all loaded, else it is destroyed and false answered.
bool LoadRadiosityData(const char* folder, const Hash128& guid, RadiosityData& data);
// A probe set's two files, both tried; likewise.
bool LoadProbeSetData(const char* folder, const Hash128& guid, ProbeSetData& data);

// The GI data folder of a scene path: the path's folder joined with "GI" and the scene file's
// name without extension ("Levels/Cave.scene" gives "Levels/GI/Cave").
basic_string GetSceneGIDataFolder(const char* scenePath);
