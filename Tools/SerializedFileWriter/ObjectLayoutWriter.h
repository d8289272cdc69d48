// Object data for serialized files, written the way the engine writes it: the layout writer
// through a cached stream writer over a block memory stream, in the machine's byte order.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"

class Object;

// Appends the bytes written into the memory stream.
void CopyWrittenBytes(const BlockMemoryCacheWriter& cache, dynamic_array<uint8_t>& output);

// Appends the object's data (its class's layout-writer slot).
void WriteObjectLayout(Object& object, dynamic_array<uint8_t>& output, uint32_t flags = kNoTransferFlags);

// Appends the data of any serializable value, written as the root of an object.
template<class T>
void WriteValueLayout(T& value, dynamic_array<uint8_t>& output, uint32_t flags = kNoTransferFlags)
{
    BlockMemoryCacheWriter cache(MemLabelIdentifier::Serialization);
    LayoutBinaryWriter writer(flags);
    writer.BeginWriting(cache);
    writer.Transfer(value, "Base");
    writer.CompleteWriting();
    CopyWrittenBytes(cache, output);
}
