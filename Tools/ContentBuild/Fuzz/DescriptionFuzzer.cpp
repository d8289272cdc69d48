// Fuzz target of the content description reader: any bytes are read as a description and
// checked across files; the settings it gives the player settings and the fields of its text
// assets are then put over real objects of those classes, through their type trees and their own
// transfer.
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/ContentDescription.h"
#include "Tools/ContentBuild/ContentFieldValues.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ContentDescription description;
    // Relative file names lead nowhere.
    if (!description.ReadText("fuzz.json", "/nonexistent", std::string(reinterpret_cast<const char*>(data), size)) || !description.Finish())
        return 0;
    ContentFieldOwner owner;
    owner.name = "fuzz";
    for (const DescribedSettings& settings : description.settings)
    {
        if (settings.className != "PlayerSettings")
            continue;
        PlayerSettings* object = ProduceObject<PlayerSettings>();
        object->Reset();
        SetNativeFieldValues(*object, settings.fields, owner, {}, description);
        DestroySingleObject(object);
    }
    for (const DescribedAsset& asset : description.assets)
    {
        TextAsset* object = ProduceObject<TextAsset>();
        object->Reset();
        SetNativeFieldValues(*object, asset.fields, owner, {"m_Name"}, description);
        DestroySingleObject(object);
    }
    return 0;
}
