// Writes the seed corpus of the animation-records fuzz target: the filled record tree's own type
// tree and data in both byte orders, read with and without the layout reader, and an empty tree.
// Usage: kestu_fuzz_anim_records_seeds <corpus folder>
#include <cstdio>
#include <string>
#include "Runtime/Animation/Sorvel/Fuzz/AnimRecordsFuzzTarget.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Testing/FuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    RuntimeInitialize();
    const std::string folder = argv[1];
    bool ok = true;
    {
        sorvel::memory::ChainedAllocator chain(4096, MemLabelIdentifier::Animation);
        for (uint8_t options = 0; options < 4 && ok; ++options)
        {
            animfuzz::FuzzRecord full{};
            animfuzz::Populate(full, chain);
            ok = WriteTreeAndDataSeed(folder + "/full" + std::to_string(options), full, options);
            animfuzz::FuzzRecord empty{};
            ok = ok && WriteTreeAndDataSeed(folder + "/empty" + std::to_string(options), empty, options);
        }
    }
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
