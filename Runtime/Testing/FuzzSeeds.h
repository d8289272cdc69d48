// Seeds of the reader fuzz targets in their input form (Runtime/Testing/FuzzTarget.h): a value's
// own type tree and its data, written by the project's writers (Tools/SerializedFileWriter),
// byte-swapped with the tree when bit 0 of the options is set. The generators link
// KestuSerializedFileWriter.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

// A seed of a stored tree and the object data laid out with it (in the native byte order).
inline bool WriteTreeAndDataSeed(const std::string& path, const TypeTree& tree, dynamic_array<uint8_t> objectBytes, uint8_t options)
{
    dynamic_array<uint8_t> treeBytes(MemLabelIdentifier::TempAlloc);
    WriteTypeTreeBinary(tree, false, treeBytes);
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

template<class T>
bool WriteTreeAndDataSeed(const std::string& path, T& value, uint8_t options)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    TypeTreeBuilder builder(tree);
    builder.SetObjectRange(&value, sizeof(value));
    builder.Transfer(value, "Base");
    dynamic_array<uint8_t> objectBytes(MemLabelIdentifier::TempAlloc);
    WriteValueLayout(value, objectBytes);
    return WriteTreeAndDataSeed(path, tree, std::move(objectBytes), options);
}

// The seed in each of the four options of bits 0 and 1, as "<path>_<options>"; false at the
// first that cannot be written.
template<class T>
bool WriteTreeAndDataSeedsInAllOptions(const std::string& path, T& value)
{
    for (uint8_t options = 0; options < 4; ++options)
        if (!WriteTreeAndDataSeed(path + "_" + std::to_string(options), value, options))
            return false;
    return true;
}
