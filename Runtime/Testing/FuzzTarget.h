// What every fuzz target over the engine does first (from LLVMFuzzerInitialize): start the
// runtime and keep the console quiet, as damaged input reports itself on nearly every run. And
// what the targets of the transfer readers share: the input form of a stored type tree with
// object data, and the object data held in blocks.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"

inline void InitializeFuzzTarget()
{
    RuntimeInitialize();
    SetConsoleHook([](int, const char*, va_list) { return false; });
}

// The same, for targets that make engine objects: every class registered and numbered.
inline void InitializeFuzzTargetWithClasses()
{
    InitializeFuzzTarget();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
}

// The input's bytes as a cacher of 64-byte blocks, the last one ending exactly at the data's
// end, so that reads across blocks and past the end are exercised.
class FuzzInputBlocks
{
public:
    static constexpr uint64_t kBlockSize = 64;

    FuzzInputBlocks(const uint8_t* data, size_t size)
        : m_Bytes(data, data + size)
    {
        if (m_Bytes.empty())
            m_Bytes.push_back(0);
        for (size_t at = 0; at < m_Bytes.size(); at += kBlockSize)
            m_Pointers.push_back(m_Bytes.data() + at);
        m_Cacher = new MemoryCacherReadBlocks(m_Pointers.data(), size, kBlockSize);
    }
    ~FuzzInputBlocks() { delete m_Cacher; }
    FuzzInputBlocks(const FuzzInputBlocks&) = delete;
    FuzzInputBlocks& operator=(const FuzzInputBlocks&) = delete;

    MemoryCacherReadBlocks& Cacher() { return *m_Cacher; }

private:
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Pointers;
    MemoryCacherReadBlocks* m_Cacher;
};

// The input form of the reader targets:
//   byte 0       options (bit 0: the data is of the other byte order; bit 1: also read it with
//                the layout reader; the target may give other bits a meaning)
//   bytes 1-4    length n of the stored type tree (little-endian)
//   n bytes      the stored type tree in its binary form (format version 17)
//   the rest     the object's data
struct TreeAndDataInput
{
    uint8_t options;
    const uint8_t* objectData;
    size_t objectSize;

    bool OtherByteOrder() const { return (options & 1) != 0; }
    bool AlsoLayout() const { return (options & 2) != 0; }
};

// Splits the input and reads its tree; false when it is not of that form.
inline bool ReadTreeAndDataInput(const uint8_t* data, size_t size, TypeTree& tree, TreeAndDataInput& input)
{
    if (size < 5)
        return false;
    uint32_t treeLength = 0;
    std::memcpy(&treeLength, data + 1, 4);
    if (treeLength > size - 5)
        return false;
    const uint8_t* position = data + 5;
    const uint8_t* treeEnd = position + treeLength;
    if (!tree.Read(position, treeEnd, 17, false))
        return false;
    input = TreeAndDataInput{data[0], treeEnd, size_t(data + size - treeEnd)};
    return true;
}

// Reads the input into one new object of T as loading does: through the stored tree twice (a
// reload reads into the object it has) and, with option bit 1, with the layout reader as well;
// use(object, object data size) checks the object after each read. The object is destroyed.
template<class T, class Use>
void ReadObjectAsLoading(const TypeTree& tree, const TreeAndDataInput& input, MemLabelId label, Use use)
{
    T* object = ProduceObject<T>(label);
    auto readWith = [&](auto& reader) {
        FuzzInputBlocks blocks(input.objectData, input.objectSize);
        reader.BeginReading(blocks.Cacher(), 0, input.objectSize);
        object->Transfer(reader);
        reader.EndReading();
        use(*object, input.objectSize);
    };
    const uint32_t flags = input.OtherByteOrder() ? kTransferSwapEndianess : kNoTransferFlags;
    for (int pass = 0; pass < 2; ++pass)
    {
        TypeTreeBinaryReader reader(tree.Root(), flags);
        readWith(reader);
    }
    if (input.AlsoLayout())
    {
        LayoutBinaryReader reader;
        readWith(reader);
    }
    DestroySingleObject(object);
}
