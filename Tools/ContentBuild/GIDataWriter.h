// A scene's precomputed real-time GI data from a description: the scene's "gi" object
//   "atlases"    [{"size": n}]: square atlases of n x n texels, 1 to 4096; each holds a system
//   "systems"    [{"guid": "<32 hex digits>", "atlas": i, "offset": [x, y], "size": [w, h],
//                "renderers": ["<object path>", ...]}]: a system's GUID (its bytes in order, as
//                the engine prints a Hash128), the atlas it lies in, its rectangle there (w, h from
//                1; inside the atlas) and the renderers of the scene whose surfaces it is made of
//                (optional), each laid over the whole system by its UVs
//   "probeSets"  [{"guid": "<32 hex digits>", "positions": [[x, y, z], ...]}]: a probe set and
//                its probes' positions (at least one)
// GUIDs are unique within the scene. The builder writes each system's six files and each probe
// set's two into "<scene folder>/GI/<scene name>/" of the data folder, as the player's GI loads
// them, and the scene's lightmap settings get the mapping of systems, probe sets and atlases.
// The files hold the GI kit's records (Kits/Enlighten): a system's input texels are its rectangle,
// its RGBX texture is white, its chart map (twice its size each way) is chart 0, one material
// covers all its texels (the system's GUID names it, and each renderer's entry names that
// material); a probe set's core gives its probe count. A system's renderers get its atlas as their
// real-time lightmap and its rectangle there as their real-time lightmap scale and offset.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Tools/ContentBuild/ContentDescription.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

class EnlightenSceneMapping;

struct DescribedGISystem
{
    Hash128 guid;
    int32_t atlas = 0;
    int32_t offset[2] = {0, 0};
    int32_t size[2] = {1, 1};
    // The renderers' object paths, and where each is given.
    std::vector<std::string> renderers;
    std::vector<ContentLocation> rendererPlaces;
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
// The mapping of the data: one system entry per system with its renderers (rendererIDs: the
// instance IDs of each system's renderers, in order; none when empty), the probe sets, the atlases
// with their first systems; atlas hashes made from the scene path and the atlas index.
void FillGISceneMapping(const DescribedGIData& data, const std::string& scenePath, const std::vector<std::vector<int32_t>>& rendererIDs,
    EnlightenSceneMapping& mapping);
// A renderer's real-time lightmap scale and offset: the system's rectangle in its atlas.
Vector4f GISystemLightmapST(const DescribedGIData& data, const DescribedGISystem& system);
// Writes the files into "<dataFolder>/<the scene's GI data folder>"; false with an error logged.
bool WriteGIDataFiles(const DescribedGIData& data, const std::string& scenePath, const std::string& dataFolder);
