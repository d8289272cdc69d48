// Fuzz target of the clip writer: any bytes are built as a clip description. A clip it accepts
// has a run-time form that passed validation (unless legacy) and is written in the layout form,
// compressed rotation curves included. Refusals are expected; a crash, sanitizer report, leak or
// an accepted clip without its run-time form is a fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/ClipWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTargetWithClasses();
    // References in descriptions are resolved by file path and local ID.
    SetPersistentManager(KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationClip* clip = ProduceObject<AnimationClip>(MemLabelIdentifier::Animation);
    ClipWriteOutput output;
    const bool built = BuildClipFromText("fuzz.json", std::string(reinterpret_cast<const char*>(data), size), *clip, output);
    if (built != output.errors.empty())
        abort();
    if (built)
    {
        if (!clip->IsLegacy() && clip->GetMuscleClip() == nullptr)
            abort();
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
        WriteObjectLayout(*clip, bytes);
    }
    DestroySingleObject(clip);
    return 0;
}
