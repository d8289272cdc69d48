// Writes the seed corpus of the controller fuzz target: controllers compiled by the content
// builder's controller compiler from the test descriptions, and override controllers of them
// (no entries, and two entries of which one overrides nothing), as their own type tree and data,
// native and big-endian, with and without the layout read.
// Usage: kestu_fuzz_controller_seeds <corpus folder>
#include <cstdio>
#include <string>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/ContentBuild/ControllerCompiler.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    const std::string folder = argv[1];
    const char* const descriptions[] = {"music.json", "checked.json"};
    bool ok = true;
    for (const char* name : descriptions)
    {
        AnimatorController* controller = ProduceObject<AnimatorController>(MemLabelIdentifier::Animation);
        ControllerCompileOutput output;
        ok = ok && CompileControllerFile(std::string(KESTU_CONTROLLER_TESTS_DIR "/") + name, *controller, output);
        for (uint8_t options = 0; options < 4 && ok; ++options)
            ok = WriteTreeAndDataSeed(folder + "/" + name + std::to_string(options), *controller, options);

        AnimationClip* clip = ProduceObject<AnimationClip>(MemLabelIdentifier::Animation);
        AnimatorOverrideController* override = ProduceObject<AnimatorOverrideController>(MemLabelIdentifier::Animation);
        override->SetName("Override");
        override->SetController(PPtr<RuntimeAnimatorController>(controller));
        for (int entries = 0; entries < 2 && ok; ++entries)
        {
            dynamic_array<AnimationClipOverride> clips(MemLabelIdentifier::DynamicArray);
            if (entries != 0)
            {
                clips.push_back(AnimationClipOverride{controller->GetAnimationClips().empty() ? PPtr<AnimationClip>() : controller->GetAnimationClips()[0],
                    PPtr<AnimationClip>(clip)});
                clips.push_back(AnimationClipOverride{PPtr<AnimationClip>(clip), PPtr<AnimationClip>()});
            }
            override->SetClips(clips);
            for (uint8_t options = 0; options < 4 && ok; ++options)
                ok = WriteTreeAndDataSeed(folder + "/" + name + ".override" + std::to_string(entries) + std::to_string(options), *override, options);
        }
        DestroySingleObject(override);
        DestroySingleObject(clip);
        DestroySingleObject(controller);
    }
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
