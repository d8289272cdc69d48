// Shared by the start-up manager tests: the build's classes registered, error capture, layout
// round trips through the engine's layout writer and reader, golden byte vectors, and the
// persistent-manager double.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Runtime/Testing/LogCollector.h"

namespace startuptest
{
// Loadable stand-ins for the classes that this build registers without code: built-in assets
// (Texture2D, Sprite, Font, Material ...) and level managers (RenderSettings, LightmapSettings),
// each registered below the class of that ClassID, so that its objects are of that class.
template<int32_t BaseClassID, class Base = NamedObject>
class BuiltinAssetStandIn : public Base
{
public:
    typedef Base Super;
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetType() const override { return &s_TypeRecord; }

    BuiltinAssetStandIn(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}
};
template<int32_t BaseClassID, class Base>
TypeRecord BuiltinAssetStandIn<BaseClassID, Base>::s_TypeRecord;
// The lightmap settings' stand-in is one in C++ too: the scene hooks reach the active one as such.
template<int32_t BaseClassID>
using LevelManagerStandIn = BuiltinAssetStandIn<BaseClassID, std::conditional_t<BaseClassID == 157, LightmapSettings, std::conditional_t<BaseClassID == 104, RenderSettings, LevelGameManager>>>;

// The build's class list and the stand-ins of Texture2D (28), Material (21), Font (128),
// Sprite (213), RenderSettings (104) and LightmapSettings (157); numbers the types. Safe to call
// from every test.
void RegisterStartupTestClasses();
// The stand-in record below the class of that ClassID (one of the six above).
const TypeRecord* StandInType(int32_t baseClassID);

// Error and warning messages reported while it lives; the console stays quiet.
class LogCapture : public LogCollector
{
public:
    LogCapture() : LogCollector(kQuietConsole) {}
    std::vector<std::string> Errors() const { return MessagesOf({LogTypeError, LogTypeWarning, LogTypeAssert, LogTypeException}); }
};

// Little-endian bytes as the layout forms store them.
class Bytes
{
public:
    Bytes& Int(int32_t value) { return Raw(&value, 4); }
    Bytes& UInt(uint32_t value) { return Raw(&value, 4); }
    Bytes& Int64(int64_t value) { return Raw(&value, 8); }
    Bytes& Float(float value) { return Raw(&value, 4); }
    Bytes& Byte(uint8_t value) { return Raw(&value, 1); }
    Bytes& Align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    // Length, bytes, align.
    Bytes& String(const std::string& text)
    {
        Int(int32_t(text.size()));
        Raw(text.data(), text.size());
        return Align();
    }
    Bytes& Strings(const std::vector<std::string>& texts)
    {
        Int(int32_t(texts.size()));
        for (const std::string& text : texts)
            String(text);
        return *this;
    }
    Bytes& Hash(uint64_t first, uint64_t second)
    {
        Raw(&first, 8);
        return Raw(&second, 8);
    }
    Bytes& Raw(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + size);
        return *this;
    }

    std::vector<uint8_t> data;
};

// The value's transfer through the layout writer.
template<class T>
std::vector<uint8_t> WriteLayout(T& value);
// The value's transfer through the layout reader over bytes; false when the reader did not end
// exactly at the end of the bytes.
template<class T>
bool ReadLayout(const std::vector<uint8_t>& bytes, T& value);
// The type tree of the value's running layout, root named "Base".
template<class T>
void BuildTypeTree(T& value, TypeTree& tree);
// The value's transfer through the tolerant reader over bytes stored with the tree; renames
// registered for renameLookupType (when given) apply to the value's fields.
template<class T>
void ReadWithTypeTree(const TypeTree& storedTree, const std::vector<uint8_t>& bytes, T& value, const char* renameLookupType = nullptr);

template<class T>
std::vector<uint8_t> WriteLayout(T& value)
{
    BlockMemoryCacheWriter cacher(MemLabelIdentifier::TempAlloc);
    LayoutBinaryWriter writer;
    writer.BeginWriting(cacher);
    value.Transfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> bytes(size_t(cacher.GetFileLength()));
    for (size_t at = 0; at < bytes.size(); at += BlockMemoryCacheWriter::kBlockSize)
    {
        const size_t count = bytes.size() - at < BlockMemoryCacheWriter::kBlockSize ? bytes.size() - at : BlockMemoryCacheWriter::kBlockSize;
        std::memcpy(bytes.data() + at, cacher.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize], count);
    }
    return bytes;
}

template<class T>
bool ReadLayout(const std::vector<uint8_t>& bytes, T& value)
{
    std::vector<uint8_t> copy(bytes);
    copy.push_back(0); // a block is never empty
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), copy.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, bytes.size());
    value.Transfer(reader);
    const bool outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    return reader.EndReading() == bytes.size() && !outOfBounds;
}

template<class T>
void BuildTypeTree(T& value, TypeTree& tree)
{
    tree.Reset();
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", "Base", nullptr, kNoTransferMetaFlags);
    value.Transfer(builder);
    builder.EndTransfer();
}

template<class T>
void ReadWithTypeTree(const TypeTree& storedTree, const std::vector<uint8_t>& bytes, T& value, const char* renameLookupType)
{
    std::vector<uint8_t> copy(bytes);
    copy.push_back(0);
    uint8_t* block = copy.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), copy.size());
    TypeTreeBinaryReader reader(storedTree.Root());
    reader.BeginReading(cacher, 0, bytes.size());
    if (reader.BeginTransfer("Base", "Base", nullptr, true) != TypeTreeBinaryReader::kFieldNotStored)
    {
        if (renameLookupType != nullptr)
            reader.SetRenameLookupType(renameLookupType);
        value.Transfer(reader);
        reader.EndTransfer();
    }
    reader.EndReading();
}
}
