// A scene's precomputed real-time GI data from a description: the scene's "gi" object
//   "atlases"    [{"size": n}]: square atlases of n x n texels, 1 to 4096; each holds a system
//   "systems"    [{"guid": "<32 hex digits>", "atlas": i, "offset": [x, y], "size": [w, h]}]: a
//                system's GUID (its bytes in order, as the engine prints a Hash128), the atlas it
//                lies in and its rectangle there (w, h from 1; inside the atlas)
//   "probeSets"  [{"guid": "<32 hex digits>", "positions": [[x, y, z], ...]}]: a probe set and
//                its probes' positions (at least one)
// GUIDs are unique within the scene. The builder writes each system's six files and each probe
// set's two into "<scene folder>/GI/<scene name>/" of the data folder, as the player's GI loads
// them, and the scene's lightmap settings get the mapping of systems, probe sets and atlases.
// The files hold the GI kit's records (Kits/Enlighten): a system's input texels are its rectangle,
// its RGBX texture is white, its chart map (twice its size each way) is chart 0, one material
// covers all its texels; a probe set's core gives its probe count.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"
#include "Runtime/Utilities/Hash128.h"

class EnlightenSceneMapping;

struct DescribedGISystem
{
    Hash128 guid;
    int32_t atlas = 0;
    int32_t offset[2] = {0, 0};
    int32_t size[2] = {1, 1};
};

struct DescribedGIProbeSet
{
    Hash128 guid;
    std::vector<float> positions; // x, y, z per probe
};

struct DescribedGIData
{
    std::vector<int32_t> atlasSizes;
    std::vector<DescribedGISystem> systems;
    std::vector<DescribedGIProbeSet> probeSets;
};

// The scene's "gi"; false with every problem reported.
bool ReadGIDataDescription(const JsonValue& gi, const ContentLocation& at, DescribedGIData& out, ContentDescription& description);
// The mapping of the data: one system entry per system (no renderers), the probe sets, the atlases
// with their first systems; atlas hashes made from the scene path and the atlas index.
void FillGISceneMapping(const DescribedGIData& data, const std::string& scenePath, EnlightenSceneMapping& mapping);
// Writes the files into "<dataFolder>/<the scene's GI data folder>"; false with an error logged.
bool WriteGIDataFiles(const DescribedGIData& data, const std::string& scenePath, const std::string& dataFolder);
