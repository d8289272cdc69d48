// Writes the seed corpus of the animator form fuzz target: animators the engine writes (default
// fields and every flag with update mode 2), in every input option.
#include <cstdio>
#include <string>
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <animator form corpus folder>\n", argv[0]);
        return 2;
    }
    InitializeFuzzTargetWithClasses();
    bool ok = true;
    for (int variant = 0; variant < 2 && ok; ++variant)
    {
        Animator* animator = ProduceObject<Animator>();
        if (variant == 1)
        {
            animator->SetUpdateMode(Animator::kUpdateUnscaledTime);
            animator->SetKeepAnimatorControllerStateOnDisable(true);
        }
        for (uint8_t options = 0; options < 4 && ok; ++options)
            ok = WriteTreeAndDataSeed(std::string(argv[1]) + "/animator" + std::to_string(variant) + "_" + std::to_string(options), *animator, options);
        DestroySingleObject(animator);
    }
    return ok ? 0 : 1;
}
