// What the object fuzz targets of this folder check of whatever they read: a clone written,
// read back with the layout reader and written again gives the same bytes.
#pragma once
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Testing/FuzzTarget.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

template<class T>
void CheckLayoutRoundTrip(T& object, MemLabelId label)
{
    dynamic_array<uint8_t> first(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(object, first);
    T* copy = ProduceObject<T>(label);
    FuzzInputBlocks blocks(first.data(), first.size());
    LayoutBinaryReader reader;
    reader.BeginReading(blocks.Cacher(), 0, first.size());
    reader.TransferObject(*copy);
    if (reader.EndReading() != first.size())
        abort();
    dynamic_array<uint8_t> second(MemLabelIdentifier::TempAlloc);
    WriteObjectLayout(*copy, second);
    if (second.size() != first.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        abort();
    DestroySingleObject(copy);
}
