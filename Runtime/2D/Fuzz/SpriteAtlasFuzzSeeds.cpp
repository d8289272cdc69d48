// Writes the seed corpus of the sprite atlas fuzz target: an empty atlas and one with a tag, two
// packed sprites, their names and three records, in every input option.
#include <cstdio>
#include <string>
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <sprite atlas corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    bool ok = true;
    for (int variant = 0; variant < 2 && ok; ++variant)
    {
        SpriteAtlas* atlas = ProduceObject<SpriteAtlas>();
        if (variant == 1)
        {
            atlas->SetName("UI");
            atlas->SetTag("ui");
            atlas->SetIsVariant(true);
            atlas->GetPackedSpritesForWriting().resize_initialized(2);
            atlas->GetPackedSpriteNamesToIndexForWriting().push_back(basic_string("button"));
            atlas->GetPackedSpriteNamesToIndexForWriting().push_back(basic_string("panel"));
            for (int i = 0; i < 3; ++i)
            {
                SpriteAtlasData record;
                record.textureRect = Rectf(float(i) * 16, 0, 16, 16);
                atlas->AddRenderData({GUID(1, 2, 3, uint32_t(i)), int64_t(i)}, record);
            }
        }
        for (uint8_t options = 0; options < 4 && ok; ++options)
            ok = WriteTreeAndDataSeed(std::string(argv[1]) + "/atlas" + std::to_string(variant) + "_" + std::to_string(options), *atlas, options);
        DestroySingleObject(atlas);
    }
    return ok ? 0 : 1;
}
