// Writes the seed corpus of the tolerant-reader fuzz target: the fixed class's own tree and data
// in both byte orders, read with and without the layout reader, and the data of a value with
// empty containers.
// Usage: kestu_fuzz_tolerant_reader_seeds <corpus folder>
#include <cstdio>
#include <string>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Serialize/Fuzz/TolerantReaderFuzzTarget.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
bool WriteSeed(const std::string& path, tolerantfuzz::FuzzTarget& value, uint8_t options)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TypeTreeBuilder builder(tree);
    builder.SetObjectRange(&value, sizeof(value));
    builder.Transfer(value, "Base");

    dynamic_array<uint8_t> treeBytes(MemLabelIdentifier::TempAlloc);
    WriteTypeTreeBinary(tree, false, treeBytes);
    dynamic_array<uint8_t> objectBytes(MemLabelIdentifier::TempAlloc);
    WriteValueLayout(value, objectBytes);
    if ((options & 1) != 0 && !SwapObjectByteOrder(tree, objectBytes.data(), objectBytes.size()))
        return false;

    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const uint32_t treeLength = uint32_t(treeBytes.size());
    bool ok = fwrite(&options, 1, 1, file) == 1 && fwrite(&treeLength, 4, 1, file) == 1 &&
              fwrite(treeBytes.data(), 1, treeBytes.size(), file) == treeBytes.size() &&
              fwrite(objectBytes.data(), 1, objectBytes.size(), file) == objectBytes.size();
    return fclose(file) == 0 && ok;
}
} // namespace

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
        ok = WriteSeed(folder + "/full" + std::to_string(options), full, options);
        tolerantfuzz::FuzzTarget empty;
        ok = ok && WriteSeed(folder + "/empty" + std::to_string(options), empty, options);
    }
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
