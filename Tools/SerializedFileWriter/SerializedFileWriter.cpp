#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Tools/Common/ByteAppend.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
constexpr int32_t kMonoBehaviourClassID = 114;

// The metadata under construction, in the file's byte order.
class MetadataBuffer
{
public:
    MetadataBuffer(bool bigEndian) : m_Bytes(MemLabelIdentifier::Serialization), m_Swap(bigEndian) {}

    template<typename T>
    void Put(T value) { AppendValue(m_Bytes, value, m_Swap); }
    void PutBytes(const void* data, size_t size) { AppendBytes(m_Bytes, data, size); }
    void PutString(const char* text) { AppendText(m_Bytes, text); }
    void PutZeros(size_t count) { AppendZeros(m_Bytes, count); }

    // Padding to a multiple of 4 from the first byte of the metadata.
    void Align4() { PutZeros((4 - m_Bytes.size() % 4) % 4); }

    void PutHash(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            Put(word);
    }

    void PutPathID(uint32_t version, int64_t pathID)
    {
        if (version < 14)
            Put(int32_t(pathID));
        else
        {
            Align4();
            Put(pathID);
        }
    }

    const dynamic_array<uint8_t>& Bytes() const { return m_Bytes; }
    bool IsBigEndian() const { return m_Swap; }

private:
    dynamic_array<uint8_t> m_Bytes;
    bool m_Swap;
};

void PutNestedNode(MetadataBuffer& out, uint32_t version, const TypeTreeIterator& node)
{
    const TypeTreeNode& data = node.GetNode();
    out.PutString(node.Type());
    out.PutString(node.Name());
    out.Put(data.m_ByteSize);
    if (version == 2)
        out.PutZeros(4);
    if (version != 3)
        out.Put(data.m_Index);
    out.Put(int32_t(data.m_IsArray));
    out.Put(int32_t(data.m_Version));
    if (version != 3)
        out.Put(data.m_MetaFlag);
    int32_t childCount = 0;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        ++childCount;
    out.Put(childCount);
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        PutNestedNode(out, version, child);
}

void PutTypeTree(MetadataBuffer& out, uint32_t version, const TypeTree& tree)
{
    if (version == 10 || version >= 12)
    {
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::Serialization);
        WriteTypeTreeBinary(tree, out.IsBigEndian(), bytes);
        out.PutBytes(bytes.data(), bytes.size());
    }
    else
        PutNestedNode(out, version, tree.Root());
}

uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
}

bool WriteSerializedFile(const SerializedFileWriterDesc& desc, dynamic_array<uint8_t>& output, SerializedFileWriterLayout* layout)
{
    const uint32_t version = desc.version;
    const bool hasTypeTrees = version < 13 || desc.hasTypeTrees;

    // Object placement: after the header before version 9 (data offset 0), from the data
    // offset (relative starts) from version 9 on.
    dynamic_array<uint64_t> starts(MemLabelIdentifier::Serialization);
    uint64_t cursor = version >= 9 ? 0 : SerializedFile::kHeaderSize;
    for (const SerializedFileWriterObject& object : desc.objects)
    {
        cursor = AlignUp(cursor, 8);
        starts.push_back(cursor);
        cursor += object.size;
    }
    const uint64_t dataEnd = cursor;

    MetadataBuffer metadata(desc.bigEndian);
    if (version >= 7)
        metadata.PutString(desc.engineVersion != nullptr ? desc.engineVersion : GetEngineVersion());
    if (version >= 8)
        metadata.Put(desc.targetPlatform);
    if (version >= 13)
        metadata.Put(uint8_t(desc.hasTypeTrees ? 1 : 0));

    metadata.Put(int32_t(desc.types.size()));
    for (const SerializedFileWriterType& type : desc.types)
    {
        metadata.Put(type.classID);
        if (version >= 16)
            metadata.Put(uint8_t(type.stripped ? 1 : 0));
        if (version >= 17)
            metadata.Put(type.scriptTypeIndex);
        if (version >= 13)
        {
            const int16_t scriptTypeIndex = version >= 17 ? type.scriptTypeIndex : -1;
            if (type.classID == -1 || type.classID == kMonoBehaviourClassID || scriptTypeIndex >= 0)
                metadata.PutHash(type.scriptID.hashData.u32);
            metadata.PutHash(type.oldTypeHash.hashData.u32);
        }
        if (hasTypeTrees)
        {
            if (type.tree == nullptr)
            {
                ErrorString("SerializedFileWriter: a file with type trees needs a tree for every type");
                return false;
            }
            PutTypeTree(metadata, version, *type.tree);
        }
    }
    if (version >= 7 && version <= 13)
        metadata.PutZeros(4);

    metadata.Put(int32_t(desc.objects.size()));
    for (size_t i = 0; i < desc.objects.size(); ++i)
    {
        const SerializedFileWriterObject& object = desc.objects[i];
        metadata.PutPathID(version, object.pathID);
        metadata.Put(uint32_t(starts[i]));
        metadata.Put(uint32_t(object.declaredByteSize >= 0 ? uint64_t(object.declaredByteSize) : object.size));
        metadata.Put(object.typeID);
        if (version < 16)
            metadata.Put(object.classID);
        if (version < 11)
            metadata.PutZeros(2);
        if (version >= 11 && version <= 16)
            metadata.Put(object.scriptTypeIndex);
        if (version == 15 || version == 16)
            metadata.Put(object.stripped);
    }

    if (version >= 11)
    {
        metadata.Put(int32_t(desc.scriptTypes.size()));
        for (const LocalSerializedObjectIdentifier& script : desc.scriptTypes)
        {
            metadata.Put(script.localSerializedFileIndex);
            metadata.PutPathID(version, script.localIdentifierInFile);
        }
    }

    metadata.Put(int32_t(desc.externals.size()));
    for (const FileIdentifier& external : desc.externals)
    {
        if (version >= 6)
            metadata.PutString("");
        if (version >= 5)
        {
            metadata.PutHash(external.guid.data);
            metadata.Put(external.type);
        }
        metadata.PutString(external.pathName.c_str());
    }
    if (version >= 5)
        metadata.PutString(desc.userInformation != nullptr ? desc.userInformation : "");
    metadata.PutZeros(desc.trailingMetadataBytes);

    const dynamic_array<uint8_t>& metadataBytes = metadata.Bytes();
    uint64_t metadataSize = 0;
    uint64_t metadataOffset = 0;
    uint64_t dataOffset = 0;
    uint64_t fileSize = 0;
    if (version >= 9)
    {
        metadataSize = metadataBytes.size();
        metadataOffset = SerializedFile::kHeaderSize;
        dataOffset = AlignUp(SerializedFile::kHeaderSize + metadataSize, desc.dataAlignment);
        fileSize = dataOffset + dataEnd;
    }
    else
    {
        metadataSize = metadataBytes.size() + 1; // the endianness byte first
        metadataOffset = dataEnd + 1;
        dataOffset = 0;
        fileSize = dataEnd + metadataSize;
    }
    if (fileSize > 0xFFFFFFFEull)
    {
        ErrorString("SerializedFileWriter: the file would exceed the format's 4 GB limit");
        return false;
    }

    output.resize_initialized(size_t(fileSize), 0);
    uint8_t* bytes = output.data();
    PutBigEndian(output, 0, uint32_t(metadataSize));
    PutBigEndian(output, 4, uint32_t(fileSize));
    PutBigEndian(output, 8, uint32_t(version));
    if (version >= 9)
    {
        PutBigEndian(output, 12, uint32_t(dataOffset));
        bytes[16] = desc.bigEndian ? 1 : 0;
    }
    else
        bytes[dataEnd] = desc.bigEndian ? 1 : 0;
    if (!metadataBytes.empty())
        std::memcpy(bytes + metadataOffset, metadataBytes.data(), metadataBytes.size());
    for (size_t i = 0; i < desc.objects.size(); ++i)
    {
        const SerializedFileWriterObject& object = desc.objects[i];
        if (object.size != 0 && object.data != nullptr)
            std::memcpy(bytes + dataOffset + starts[i], object.data, object.size);
    }

    if (layout != nullptr)
    {
        layout->metadataOffset = metadataOffset;
        layout->metadataSize = metadataSize;
        layout->dataOffset = dataOffset;
        layout->fileSize = fileSize;
    }
    return true;
}

bool WriteSerializedFileToPath(const SerializedFileWriterDesc& desc, const char* path)
{
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::Serialization);
    if (!WriteSerializedFile(desc, bytes))
        return false;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        ErrorStringMsg("SerializedFileWriter: could not create '%s'", path);
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        ErrorStringMsg("SerializedFileWriter: could not write '%s'", path);
        return false;
    }
    return true;
}
