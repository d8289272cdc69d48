// Fuzz target of the sprite atlas's stored form: random object data is read through a random
// stored type tree (twice, as a reload does) and, with option bit 1, with the layout reader into a
// SpriteAtlas. A stored tree may describe smaller records than the layout's 104 bytes, but every
// record's key comes from the data: the map can never hold more records than the data has bytes
// (and the one default key), and every record must be found again by its own key. Any crash or
// sanitizer report is a fault; reports of damaged data are expected.
#include <cstdint>
#include <cstdlib>
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
volatile float s_Sink;

void Use(SpriteAtlas& atlas, size_t objectSize)
{
    const SpriteAtlas::RenderDataMap& map = atlas.GetRenderDataMap();
    if (map.size() > objectSize + 1)
        abort();
    for (const auto& entry : map)
    {
        if (map.FindValue(entry.key) != &entry.value)
            abort();
        s_Sink = entry.value.textureRect.width + entry.value.downscaleMultiplier;
    }
    s_Sink = float(atlas.GetTag().size() + atlas.GetPackedSprites().size() + atlas.GetPackedSpriteNamesToIndex().size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TreeAndDataInput input;
    if (!ReadTreeAndDataInput(data, size, tree, input))
        return 0;
    ReadObjectAsLoading<SpriteAtlas>(tree, input, MemLabelIdentifier::SpriteAtlas, Use);
    ClearLogMessageOnceSet();
    return 0;
}
