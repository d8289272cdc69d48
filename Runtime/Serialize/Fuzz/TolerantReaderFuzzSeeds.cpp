// Writes the seed corpus of the tolerant-reader fuzz target: the fixed class's own tree and data
// in both byte orders, read with and without the layout reader, and the data of a value with
// empty containers.
// Usage: kestu_fuzz_tolerant_reader_seeds <corpus folder>
#include <cstdio>
#include <string>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Serialize/Fuzz/TolerantReaderFuzzTarget.h"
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
    for (uint8_t options = 0; options < 4 && ok; ++options)
    {
        tolerantfuzz::FuzzTarget full;
        tolerantfuzz::Populate(full);
        ok = WriteTreeAndDataSeed(folder + "/full" + std::to_string(options), full, options);
        tolerantfuzz::FuzzTarget empty;
        ok = ok && WriteTreeAndDataSeed(folder + "/empty" + std::to_string(options), empty, options);
    }
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
