#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/PersistentTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace serializetest;

namespace
{
constexpr int32_t kSampleClassID = 1;
constexpr int32_t kOtherClassID = 4;
constexpr int32_t kMonoBehaviourClassID = 114;

// Base { m_Value: int, m_Name: string }
std::unique_ptr<TypeTree> MakeSampleTree(const char* rootType = "Sample")
{
    auto tree = std::make_unique<TypeTree>(MemLabelIdentifier::TypeTree);
    tree->SetType(tree->Root(), rootType);
    tree->SetName(tree->Root(), "Base");
    TypeTreeIterator value = tree->AddChildNode(tree->Root());
    tree->SetType(value, "int");
    tree->SetName(value, "m_Value");
    tree->GetNode(value.GetIndex()).m_ByteSize = 4;
    TypeTreeIterator name = tree->AddChildNode(tree->Root());
    tree->SetType(name, "string");
    tree->SetName(name, "m_Name");
    return tree;
}

// A script host layout: fixed-size fields before m_Script, so the reference can be found.
std::unique_ptr<TypeTree> MakeScriptHostTree(bool variableFirst = false)
{
    auto tree = std::make_unique<TypeTree>(MemLabelIdentifier::TypeTree);
    tree->SetType(tree->Root(), "MonoBehaviour");
    tree->SetName(tree->Root(), "Base");
    TypeTreeIterator gameObject = tree->AddChildNode(tree->Root());
    tree->SetType(gameObject, "PPtr<GameObject>");
    tree->SetName(gameObject, "m_GameObject");
    tree->GetNode(gameObject.GetIndex()).m_ByteSize = variableFirst ? -1 : 8;
    TypeTreeIterator enabled = tree->AddChildNode(tree->Root());
    tree->SetType(enabled, "UInt8");
    tree->SetName(enabled, "m_Enabled");
    tree->GetNode(enabled.GetIndex()).m_ByteSize = 1;
    tree->GetNode(enabled.GetIndex()).m_MetaFlag = kTypeTreeMetaAlign;
    TypeTreeIterator script = tree->AddChildNode(tree->Root());
    tree->SetType(script, "PPtr<MonoScript>");
    tree->SetName(script, "m_Script");
    tree->GetNode(script.GetIndex()).m_ByteSize = 8;
    return tree;
}

template<typename T>
void PutLE(std::string& out, T value, bool bigEndian)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (bigEndian)
        std::reverse(bytes, bytes + sizeof(T));
    out.append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// Object data of a script host: m_GameObject (8), m_Enabled (1 + 3 padding), m_Script (8).
std::string ScriptHostData(int32_t fileIndex, int32_t pathID, bool bigEndian)
{
    std::string data;
    PutLE<int32_t>(data, 0, bigEndian);
    PutLE<int32_t>(data, 7, bigEndian);
    data += std::string("\x01\0\0\0", 4);
    PutLE<int32_t>(data, fileIndex, bigEndian);
    PutLE<int32_t>(data, pathID, bigEndian);
    return data;
}

class SerializedFileFixture : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_Temp.Path().empty()); }
    void TearDown() override
    {
        for (SerializedFile* file : m_Files)
            file->Release();
    }

    // A description of version v with one sample type and objects with the given path IDs.
    SerializedFileWriterDesc SampleDesc(uint32_t version, bool bigEndian, std::vector<int64_t> pathIDs = {1, 2, 5})
    {
        SerializedFileWriterDesc desc;
        desc.version = version;
        desc.bigEndian = bigEndian;
        SerializedFileWriterType& type = desc.types.push_back();
        type = SerializedFileWriterType();
        type.classID = kSampleClassID;
        type.oldTypeHash = Hash128(0x1111, 0x2222);
        type.tree = Keep(MakeSampleTree());
        for (size_t i = 0; i < pathIDs.size(); ++i)
        {
            SerializedFileWriterObject& object = desc.objects.push_back();
            object = SerializedFileWriterObject();
            object.pathID = pathIDs[i];
            object.typeID = version >= 16 ? 0 : kSampleClassID;
            object.classID = kSampleClassID;
            const std::string& data = KeepData(PatternBytes(10 + i * 3));
            object.data = data.data();
            object.size = uint32_t(data.size());
        }
        return desc;
    }

    const TypeTree* Keep(std::unique_ptr<TypeTree> tree)
    {
        m_Trees.push_back(std::move(tree));
        return m_Trees.back().get();
    }
    const std::string& KeepData(std::string data)
    {
        m_Data.push_back(std::make_unique<std::string>(std::move(data)));
        return *m_Data.back();
    }

    std::string Write(const SerializedFileWriterDesc& desc, const std::string& name = "file", SerializedFileWriterLayout* layout = nullptr)
    {
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::Serialization);
        EXPECT_TRUE(WriteSerializedFile(desc, bytes, layout));
        const std::string path = m_Temp / name;
        filetest::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return path;
    }

    std::string WriteBytes(const std::string& bytes, const std::string& name = "raw")
    {
        const std::string path = m_Temp / name;
        filetest::WriteWholeFile(path, bytes);
        return path;
    }

    // Opens as the persistent manager does: 7168-byte blocks, no prefetch, offset 0, length -1.
    int Open(const std::string& path, SerializedFile*& file, uint32_t options = 0)
    {
        file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
        m_Files.push_back(file);
        return file->InitializeRead(path.c_str(), nullptr, 7168, false, options, 0, -1);
    }

    static std::string Unknown(const std::string& path) { return "Unknown error occurred while loading '" + path + "'."; }
    static std::string Absolute(const std::string& path) { return PathToAbsolute(path.c_str()).c_str(); }

    ScopedAsyncReadManager m_Manager;
    TemporaryFolder m_Temp;
    std::vector<std::unique_ptr<TypeTree>> m_Trees;
    std::vector<std::unique_ptr<std::string>> m_Data;
    std::vector<SerializedFile*> m_Files;
};

class SerializedFileHeader : public SerializedFileFixture
{
};

class SerializedFileMetadata : public SerializedFileFixture
{
};

void ExpectSameObjects(const SerializedFile& a, const SerializedFile& b)
{
    ASSERT_EQ(a.GetObjects().size(), b.GetObjects().size());
    for (size_t i = 0; i < a.GetObjects().size(); ++i)
    {
        const ObjectEntry& x = a.GetObjects()[i];
        const ObjectEntry& y = b.GetObjects()[i];
        EXPECT_EQ(x.pathID, y.pathID);
        EXPECT_EQ(x.byteStart, y.byteStart);
        EXPECT_EQ(x.byteSize, y.byteSize);
        EXPECT_EQ(x.typeIndex, y.typeIndex);
    }
}

enum class Damage
{
    None,
    NoTypesNoObjects,
    StrayByte,
    PastEndLimit, // the last object one byte longer than the end limit allows
};

// Every accepted version round-trips through the writer; 1 is refused, 18 is newer; empty type
// lists, stray metadata bytes and the end limit of objects in both metadata placements.
TEST_F(SerializedFileHeader, VersionTable)
{
    struct Row
    {
        uint32_t version;
        Damage damage;
        int result;
        const char* message; // before the unknown-error report
    };
    std::vector<Row> rows;
    for (uint32_t version = 0; version <= 18; ++version)
        rows.push_back({version, Damage::None, version == 1 ? -1 : (version == 18 ? 1 : 0), nullptr});
    rows.push_back({16, Damage::NoTypesNoObjects, 0, nullptr});
    rows.push_back({15, Damage::NoTypesNoObjects, -1, "Unable to load type information from this file."});
    rows.push_back({17, Damage::StrayByte, -1, nullptr});
    rows.push_back({8, Damage::StrayByte, -1, nullptr});
    rows.push_back({17, Damage::PastEndLimit, -1, nullptr});
    rows.push_back({8, Damage::PastEndLimit, -1, nullptr});

    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "version " << row.version << " damage " << int(row.damage));
        SerializedFileWriterDesc desc = SampleDesc(row.version, false);
        if (row.damage == Damage::NoTypesNoObjects)
        {
            desc.types.clear();
            desc.objects.clear();
        }
        if (row.damage == Damage::StrayByte)
            desc.trailingMetadataBytes = 1;
        if (row.damage == Damage::PastEndLimit)
            desc.objects.back().declaredByteSize = int64_t(desc.objects.back().size) + 1;
        SerializedFileWriterLayout layout;
        std::string name = "v";
        name += std::to_string(row.version); // not "v" + ...: g++ 12 warns falsely (-Wrestrict)
        const std::string path = Write(desc, name, &layout);
        ErrorCapture errors;
        SerializedFile* file = nullptr;
        ASSERT_EQ(Open(path, file), row.result);

        std::vector<std::string> expected;
        if (row.message != nullptr)
            expected.push_back(row.message);
        if (row.result == -1)
            expected.push_back(Unknown(path));
        if (row.result == 1)
            expected.push_back("Failed to load '" + path + "' because it was serialized with a newer version of Kestu. (Has a higher SerializedFile version)");
        EXPECT_EQ(errors.Errors(), expected);
        if (row.result != 0 || row.damage != Damage::None)
            continue;

        EXPECT_EQ(file->GetTargetPlatform(), row.version >= 8 ? 9 : -2);
        EXPECT_TRUE(file->HasTypeTrees());
        ASSERT_EQ(file->GetTypes().size(), 1u);
        const SerializedType& type = file->GetTypes()[0];
        ASSERT_NE(type.m_Type, nullptr);
        EXPECT_EQ(type.m_Type->classID, kSampleClassID);
        ASSERT_NE(type.m_OldType, nullptr);
        EXPECT_TRUE(TypeTree::Equal(type.m_OldType->Root(), desc.types[0].tree->Root()));
        EXPECT_EQ(type.m_OldTypeHash, row.version >= 13 ? Hash128(0x1111, 0x2222) : Hash128());
        ASSERT_EQ(file->GetObjects().size(), 3u);
        // Objects follow each other at multiples of 8: from the data offset, or after the header.
        uint64_t relative = row.version >= 9 ? 0 : SerializedFile::kHeaderSize;
        for (size_t i = 0; i < 3; ++i)
        {
            relative = (relative + 7) / 8 * 8;
            const ObjectEntry& entry = file->GetObjects()[i];
            EXPECT_EQ(entry.pathID, desc.objects[i].pathID);
            EXPECT_EQ(entry.byteStart, relative + layout.dataOffset);
            EXPECT_EQ(entry.byteSize, desc.objects[i].size);
            EXPECT_EQ(entry.typeIndex, 0u);
            uint8_t first = 0;
            ASSERT_TRUE(ReadFromCacher(*file->GetReader(), &first, entry.byteStart, 1));
            EXPECT_EQ(first, PatternByte(0));
            relative += entry.byteSize;
        }
        // The last object ends exactly at the end limit: the file end, or the metadata start.
        const ObjectEntry& last = file->GetObjects().back();
        EXPECT_EQ(uint64_t(last.byteStart) + last.byteSize, row.version >= 9 ? layout.fileSize : layout.metadataOffset - 1);
        EXPECT_EQ(file->FindObjectEntry(5), &file->GetObjects()[2]);
        EXPECT_EQ(file->FindObjectEntry(3), nullptr);
    }
}

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) | (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
}

std::string WithBigEndian32(std::string bytes, size_t at, uint32_t value)
{
    bytes[at] = char(value >> 24);
    bytes[at + 1] = char(value >> 16);
    bytes[at + 2] = char(value >> 8);
    bytes[at + 3] = char(value);
    return bytes;
}

// Header fields that do not fit the file fail before anything is allocated from them.
TEST_F(SerializedFileHeader, InconsistentHeadersFail)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::Serialization);
    ASSERT_TRUE(WriteSerializedFile(SampleDesc(17, false), written));
    const std::string v17(reinterpret_cast<const char*>(written.data()), written.size());
    ASSERT_TRUE(WriteSerializedFile(SampleDesc(8, false), written));
    const std::string v8(reinterpret_cast<const char*>(written.data()), written.size());
    const uint32_t metadata17 = BigEndian32(v17, 0);
    const uint32_t size17 = BigEndian32(v17, 4);

    std::string badEndianness = v17;
    badEndianness[16] = 2;
    std::string badEndianness8 = v8;
    badEndianness8[v8.size() - BigEndian32(v8, 0)] = 7;
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than a header", v17.substr(0, 19)},
        {"metadata size 0xFFFFFFFF", WithBigEndian32(v17, 0, 0xFFFFFFFFu)},
        {"metadata past the file", WithBigEndian32(v17, 0, 0xFFFFFFF0u)},
        {"metadata past the data offset", WithBigEndian32(v17, 0, metadata17 + 16)},
        {"data offset past the file", WithBigEndian32(v17, 12, size17 + 1)},
        {"file size past the readable length", WithBigEndian32(v17, 4, size17 + 1)},
        {"file size 0", WithBigEndian32(v17, 4, 0)},
        {"endianness 2", badEndianness},
        {"old: metadata size 0", WithBigEndian32(v8, 0, 0)},
        {"old: metadata larger than the file", WithBigEndian32(v8, 0, uint32_t(v8.size()) + 1)},
        {"old: metadata over the header", WithBigEndian32(v8, 0, uint32_t(v8.size()) - 10)},
        {"old: endianness 7", badEndianness8},
    };
    for (const Case& c : cases)
    {
        const std::string path = WriteBytes(c.bytes);
        ErrorCapture errors;
        SerializedFile* file = nullptr;
        EXPECT_EQ(Open(path, file), -1) << c.what;
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{Unknown(path)}) << c.what;
    }
}

TEST_F(SerializedFileHeader, SizeLimit)
{
    dynamic_array<uint8_t> written(MemLabelIdentifier::Serialization);
    ASSERT_TRUE(WriteSerializedFile(SampleDesc(17, false), written));
    // One byte below the limit (sparse: the tail reads as zeros) is read.
    const std::string below = WriteBytes(WithBigEndian32(std::string(reinterpret_cast<const char*>(written.data()), written.size()), 4, 0xFFFFFFFEu), "below");
    if (truncate(below.c_str(), 0xFFFFFFFEll) != 0)
        GTEST_SKIP() << "no room for a sparse 4 GB file";
    SerializedFile* file = nullptr;
    EXPECT_EQ(Open(below, file), 0);

    const std::string at = WriteBytes("", "at");
    ASSERT_EQ(truncate(at.c_str(), 0xFFFFFFFFll), 0);
    ErrorCapture errors;
    EXPECT_EQ(Open(at, file), 2);
    EXPECT_EQ(errors.Errors(), std::vector<std::string>{"Serialized file size of 4.00 GB (4294967295 bytes) exceeds maximum. File name: '" + at +
        "'.  Serialized files over 4.00 GB (4294967295 bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes."});
    unlink(below.c_str());
    unlink(at.c_str());
}

// Both byte orders give the same tables (64-bit path IDs are swapped whole), with the metadata
// after the header (17) and at the end (8).
TEST_F(SerializedFileMetadata, BigEndianTwin)
{
    for (uint32_t version : {17u, 8u})
    {
        const std::vector<int64_t> pathIDs = version >= 14 ? std::vector<int64_t>{-5, 3, 0x0102030405060708ll}
                                                           : std::vector<int64_t>{-5, 3, 0x01020304};
        SerializedFile* files[2] = {};
        for (bool bigEndian : {false, true})
        {
            SerializedFileWriterDesc desc = SampleDesc(version, bigEndian, pathIDs);
            if (version >= 11)
            {
                desc.scriptTypes.push_back(LocalSerializedObjectIdentifier{1, 0x1122334455667788ll});
                desc.types[0].scriptTypeIndex = 0;
            }
            FileIdentifier& external = desc.externals.push_back();
            external = FileIdentifier();
            external.pathName = "library/other";
            external.type = 3;
            external.guid = GUID(1, 2, 3, 4);
            ASSERT_EQ(Open(Write(desc, bigEndian ? "big" : "little"), files[bigEndian]), 0) << version;
            EXPECT_EQ(files[bigEndian]->IsBigEndian(), bigEndian);
        }
        ExpectSameObjects(*files[0], *files[1]);
        EXPECT_EQ(files[1]->GetObjects()[2].pathID, pathIDs[2]);
        EXPECT_TRUE(TypeTree::Equal(files[0]->GetTypes()[0].m_OldType->Root(), files[1]->GetTypes()[0].m_OldType->Root()));
        EXPECT_EQ(files[0]->GetTypes()[0].m_OldTypeHash, files[1]->GetTypes()[0].m_OldTypeHash);
        EXPECT_EQ(files[0]->GetTypes()[0].m_ScriptTypeIndex, files[1]->GetTypes()[0].m_ScriptTypeIndex);
        ASSERT_EQ(files[1]->GetExternalCount(), 1u);
        EXPECT_EQ(files[1]->GetExternal(0).pathName, basic_string("library/other"));
        EXPECT_EQ(files[1]->GetExternal(0).guid, GUID(1, 2, 3, 4));
        EXPECT_EQ(files[1]->GetExternal(0).type, 3);
        if (version >= 11)
        {
            ASSERT_EQ(files[1]->GetScriptTypes().size(), 1u);
            EXPECT_EQ(files[1]->GetScriptTypes()[0].localIdentifierInFile, 0x1122334455667788ll);
            EXPECT_EQ(files[1]->GetTypes()[0].m_ScriptTypeIndex, 0);
        }
    }

    // A file for another build target is refused, in either byte order.
    SerializedFileWriterDesc desc = SampleDesc(17, true);
    desc.targetPlatform = 13;
    const std::string path = Write(desc, "other target");
    ErrorCapture errors;
    SerializedFile* file = nullptr;
    EXPECT_EQ(Open(path, file), -1);
    EXPECT_EQ(errors.Errors(), (std::vector<std::string>{
        "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
        "Please make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: 13\n",
        Unknown(path)}));
    EXPECT_EQ(file->GetTargetPlatform(), 13);
}

// Version 14 path IDs sit after padding to 4 counted from the metadata start, wherever the
// entries begin.
TEST_F(SerializedFileMetadata, PathIDPaddingInVersion14)
{
    for (const char* engineVersion : {"1.0.0f1", "1.0.0f12", "1.0.0f123", "1.0.0f1234"})
    {
        SerializedFileWriterDesc desc = SampleDesc(14, false, {-1, 0x7FFFFFFF00000001ll});
        desc.engineVersion = engineVersion;
        SerializedFile* file = nullptr;
        ASSERT_EQ(Open(Write(desc), file), 0) << engineVersion;
        EXPECT_EQ(file->GetObjects()[0].pathID, -1);
        EXPECT_EQ(file->GetObjects()[1].pathID, 0x7FFFFFFF00000001ll);
    }
}

TEST_F(SerializedFileMetadata, FilesWithoutTypeTreesNeedTheSameEngine)
{
    struct Case
    {
        const char* engineVersion;
        bool withObjects;
        uint32_t options;
        bool accepted;
    } cases[] = {
        {"0.9.0f1", true, 0, false},
        {"0.9.0f1", false, 0, true},
        {"anything at all\n2", true, 0, true},
        {"anything at all\n3", true, 0, false},
        {nullptr, true, 0, true},
        {"0.9.0f1", true, kSerializedFileBuiltinResources, true},
    };
    for (const Case& c : cases)
    {
        SerializedFileWriterDesc desc = SampleDesc(17, false, c.withObjects ? std::vector<int64_t>{1} : std::vector<int64_t>{});
        desc.hasTypeTrees = false;
        desc.engineVersion = c.engineVersion;
        const std::string path = Write(desc);
        ErrorCapture errors;
        SerializedFile* file = nullptr;
        const int result = Open(path, file, c.options);
        EXPECT_EQ(result == 0, c.accepted) << (c.engineVersion ? c.engineVersion : "own");
        if (!c.accepted)
        {
            const std::vector<std::string> expected = {"Invalid serialized file version. File: \"" + Absolute(path) + "\". Expected version: " +
                GetEngineVersion() + ". Actual version: " + c.engineVersion + ".", Unknown(path)};
            EXPECT_EQ(errors.Errors(), expected);
        }
        else
        {
            EXPECT_FALSE(file->HasTypeTrees());
            EXPECT_EQ(file->GetTypes()[0].m_OldType, nullptr);
        }
    }
}

// Objects must never be read with another type's layout: an object whose type the file does
// not describe keeps an index outside the type list, and is reported: before version 16 when
// its class ID matches no type record, from version 16 on when it is read.
TEST_F(SerializedFileMetadata, UnknownTypeIsNoOtherType)
{
    for (uint32_t version : {15u, 17u})
    {
        SCOPED_TRACE(version);
        SerializedFileWriterDesc desc = SampleDesc(version, false, {1, 2});
        desc.objects[1].typeID = version >= 16 ? 3 : 999;
        const std::string path = Write(desc, "v" + std::to_string(version));
        const std::vector<std::string> expected = {"The object 2 of '" + Absolute(path) + "' has no type record and cannot be read."};
        ErrorCapture errors;
        SerializedFile* file = nullptr;
        ASSERT_EQ(Open(path, file), 0);
        EXPECT_NE(file->GetObjectType(file->GetObjects()[0]), nullptr);
        EXPECT_EQ(file->GetObjectType(file->GetObjects()[1]), nullptr);
        EXPECT_EQ(file->GetTypes().size(), 1u);
        EXPECT_EQ(version < 16 ? expected : std::vector<std::string>{}, errors.Errors());
        errors.Clear();

        persistenttest::RegisterTestClasses();
        Object* target = ProduceObject<persistenttest::LoadTestObject>();
        EXPECT_FALSE(file->ReadObject(2, 0, false, nullptr, nullptr, *target));
        EXPECT_EQ(expected, errors.Errors());
        DestroySingleObject(target);
    }
}

// Before version 16 objects fill in and split their type records.
TEST_F(SerializedFileMetadata, OldFilesGiveVariantRecords)
{
    SerializedFileWriterDesc desc = SampleDesc(15, false, {1, 2, 3, 4});
    // Object 2 names a different script, object 3 a different class, object 4 the same as 1.
    desc.objects[0].scriptTypeIndex = 0;
    desc.objects[1].scriptTypeIndex = 1;
    desc.objects[2].classID = kOtherClassID;
    desc.objects[3].scriptTypeIndex = 0;
    SerializedFile* file = nullptr;
    ASSERT_EQ(Open(Write(desc), file), 0);
    const dynamic_array<SerializedType>& types = file->GetTypes();
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].m_ScriptTypeIndex, 0);
    EXPECT_EQ(file->GetObjects()[0].typeIndex, 0u);
    EXPECT_EQ(file->GetObjects()[3].typeIndex, 0u);
    // A different script: a variant with the stored tree and hash of its source.
    const SerializedType& scriptVariant = types[file->GetObjects()[1].typeIndex];
    EXPECT_EQ(scriptVariant.m_ScriptTypeIndex, 1);
    EXPECT_EQ(scriptVariant.m_OldType, types[0].m_OldType);
    EXPECT_EQ(scriptVariant.m_OldTypeHash, types[0].m_OldTypeHash);
    // A different class: a variant that cannot be compared with the running layout.
    const SerializedType& classVariant = types[file->GetObjects()[2].typeIndex];
    EXPECT_EQ(classVariant.m_Type->classID, kOtherClassID);
    EXPECT_EQ(classVariant.m_LayoutComparable, 0);

    // The stripped flag of a type cannot change between its objects.
    SerializedFileWriterDesc stripped = SampleDesc(15, false, {1, 2});
    stripped.objects[1].stripped = 1;
    const std::string path = Write(stripped, "stripped");
    ErrorCapture errors;
    EXPECT_EQ(Open(path, file), -1);
    EXPECT_EQ(errors.Errors(), (std::vector<std::string>{"Invalid serialized file. File: \"" + Absolute(path) + "\"", Unknown(path)}));
}

// Variant records read their objects through the stored tree of their source record, which
// the file holds once: a small file naming many scripts does not multiply a large tree.
TEST_F(SerializedFileMetadata, VariantRecordsHoldTheStoredTreeOnce)
{
    constexpr int kObjects = 300;
    std::vector<int64_t> pathIDs;
    for (int i = 1; i <= kObjects; ++i)
        pathIDs.push_back(i);
    SerializedFileWriterDesc desc = SampleDesc(15, false, pathIDs);
    auto tree = MakeSampleTree();
    const std::string longName(8000, 'n');
    tree->SetName(tree->Root().Children(), longName.c_str());
    desc.types[0].tree = Keep(std::move(tree));
    for (int i = 0; i < kObjects; ++i)
        desc.objects[size_t(i)].scriptTypeIndex = int16_t(i);
    const std::string path = Write(desc);

    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    SerializedFile* file = nullptr;
    ASSERT_EQ(Open(path, file), 0);
    const size_t used = GetMemoryManager().GetTotalAllocatedMemory() - before;
    ASSERT_EQ(size_t(kObjects), file->GetTypes().size());
    for (const SerializedType& variant : file->GetTypes())
    {
        ASSERT_NE(nullptr, variant.m_OldType);
        EXPECT_STREQ(longName.c_str(), variant.m_OldType->Root().Children().Name());
    }
    EXPECT_LT(used, size_t(kObjects) * longName.size() / 4);
}

TEST_F(SerializedFileMetadata, ScriptTypeRecordsBeforeVersion16)
{
    // A script type record (negative class ID) takes its class from its first object.
    SerializedFileWriterDesc desc = SampleDesc(12, false, {1});
    desc.types[0].classID = -3;
    desc.objects[0].typeID = uint32_t(-3);
    desc.objects[0].classID = kMonoBehaviourClassID;
    desc.objects[0].scriptTypeIndex = 0;
    desc.scriptTypes.push_back(LocalSerializedObjectIdentifier{0, 42});
    SerializedFile* file = nullptr;
    ASSERT_EQ(Open(Write(desc), file), 0);
    const SerializedType& type = file->GetTypes()[0];
    ASSERT_NE(type.m_Type, nullptr);
    EXPECT_EQ(type.m_Type->classID, kMonoBehaviourClassID);
    EXPECT_EQ(type.m_LayoutComparable, 0);
    EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 42);

    // A record of the always-tolerant class without a script hash is marked as differing.
    SerializedFileWriterDesc tolerant = SampleDesc(17, false, {1});
    tolerant.types[0].classID = 2089858483;
    ASSERT_EQ(Open(Write(tolerant, "tolerant"), file), 0);
    EXPECT_EQ(file->GetTypes()[0].m_LayoutState, 1);
}

// Before version 11 the script of a script host is found in its data through the stored tree.
TEST_F(SerializedFileMetadata, ScriptExtractionBeforeVersion11)
{
    for (auto [version, bigEndian] : {std::pair{10u, false}, std::pair{8u, true}})
    {
        SerializedFileWriterDesc desc = SampleDesc(version, bigEndian, {1, 2, 3});
        desc.types[0].classID = kMonoBehaviourClassID;
        desc.types[0].tree = Keep(MakeScriptHostTree());
        const int32_t scripts[3][2] = {{0, 11}, {1, 12}, {0, 11}};
        for (int i = 0; i < 3; ++i)
        {
            desc.objects[i].typeID = kMonoBehaviourClassID;
            desc.objects[i].classID = kMonoBehaviourClassID;
            const std::string& data = KeepData(ScriptHostData(scripts[i][0], scripts[i][1], bigEndian));
            desc.objects[i].data = data.data();
            desc.objects[i].size = uint32_t(data.size());
        }
        SerializedFile* file = nullptr;
        ASSERT_EQ(Open(Write(desc), file), 0) << version;
        const dynamic_array<LocalSerializedObjectIdentifier>& found = file->GetScriptTypes();
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0], (LocalSerializedObjectIdentifier{0, 11}));
        EXPECT_EQ(found[1], (LocalSerializedObjectIdentifier{1, 12}));
        EXPECT_EQ(file->GetTypes()[file->GetObjects()[0].typeIndex].m_ScriptTypeIndex, 0);
        EXPECT_EQ(file->GetTypes()[file->GetObjects()[1].typeIndex].m_ScriptTypeIndex, 1);
        EXPECT_EQ(file->GetObjects()[2].typeIndex, file->GetObjects()[0].typeIndex);
    }

    // A variable-size field before m_Script, or an object too short to hold it, fails.
    struct Case
    {
        const char* what;
        bool variableFirst;
        uint32_t size;
    } cases[] = {{"variable-size field first", true, 20}, {"object too short", false, 19}};
    for (const Case& c : cases)
    {
        SerializedFileWriterDesc desc = SampleDesc(10, false, {1});
        desc.types[0].classID = kMonoBehaviourClassID;
        desc.types[0].tree = Keep(MakeScriptHostTree(c.variableFirst));
        desc.objects[0].typeID = kMonoBehaviourClassID;
        desc.objects[0].classID = kMonoBehaviourClassID;
        const std::string& data = KeepData(ScriptHostData(0, 11, false));
        desc.objects[0].data = data.data();
        desc.objects[0].size = c.size;
        const std::string path = Write(desc, "failing");
        ErrorCapture errors;
        SerializedFile* file = nullptr;
        EXPECT_EQ(Open(path, file), -1) << c.what;
        EXPECT_EQ(errors.Errors(), (std::vector<std::string>{"Script extraction failure", Unknown(path)})) << c.what;
    }
}

TEST_F(SerializedFileMetadata, ExternalsOfOldVersions)
{
    for (uint32_t version : {4u, 5u, 6u, 17u})
    {
        SerializedFileWriterDesc desc = SampleDesc(version, false, {1});
        for (int i = 0; i < 3; ++i)
        {
            FileIdentifier& external = desc.externals.push_back();
            external = FileIdentifier();
            external.pathName = FormatString("library/file%d", i);
            external.type = i + 1;
            external.guid = GUID(uint32_t(i), 7, 8, 9);
        }
        SerializedFile* file = nullptr;
        ASSERT_EQ(Open(Write(desc), file), 0) << version;
        ASSERT_EQ(file->GetExternalCount(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            const FileIdentifier& external = file->GetExternal(size_t(i));
            EXPECT_EQ(external.pathName, FormatString("library/file%d", i));
            EXPECT_EQ(external.type, version >= 5 ? i + 1 : 0);
            EXPECT_EQ(external.guid, version >= 5 ? GUID(uint32_t(i), 7, 8, 9) : GUID());
        }
    }
}

TEST_F(SerializedFileMetadata, AddedExternalsNeverMove)
{
    SerializedFile* file = nullptr;
    ASSERT_EQ(Open(Write(SampleDesc(17, false)), file), 0);
    FileIdentifier identifier;
    identifier.pathName = "first";
    file->AddExternal(identifier);
    const FileIdentifier* first = &file->GetExternal(0);
    for (int i = 1; i < 200; ++i)
    {
        identifier.pathName = FormatString("file%d", i);
        identifier.type = i;
        file->AddExternal(identifier);
    }
    EXPECT_EQ(&file->GetExternal(0), first);
    EXPECT_EQ(first->pathName, basic_string("first"));
    EXPECT_EQ(file->GetExternal(199).type, 199);
}

// Counts that cannot fit in the rest of the metadata fail before any list is sized.
TEST_F(SerializedFileMetadata, CountsAreCheckedAgainstTheMetadata)
{
    SerializedFileWriterLayout layout;
    dynamic_array<uint8_t> written(MemLabelIdentifier::Serialization);
    const SerializedFileWriterDesc desc = SampleDesc(17, false, {});
    ASSERT_TRUE(WriteSerializedFile(desc, written, &layout));
    const std::string bytes(reinterpret_cast<const char*>(written.data()), written.size());
    // v17 metadata: engine version, platform (4), tree flag (1), then the type count.
    const size_t typeCount = layout.metadataOffset + std::strlen(GetEngineVersion()) + 1 + 4 + 1;
    const size_t objectCount = layout.metadataOffset + layout.metadataSize - 1 - 4 - 4 - 4;
    auto withCount = [&](size_t at, int32_t value) {
        std::string patched = bytes;
        std::memcpy(&patched[at], &value, 4);
        return patched;
    };
    ASSERT_EQ(withCount(objectCount, 0), bytes); // the offsets above point at the counts
    ASSERT_EQ(withCount(typeCount, 1), bytes);
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"negative type count", withCount(typeCount, -1)},
        {"huge type count", withCount(typeCount, 0x7FFFFFFF)},
        {"negative object count", withCount(objectCount, -2)},
        {"huge object count", withCount(objectCount, 0x10000000)},
        {"huge script type count", withCount(objectCount + 4, 0x10000000)},
        {"huge external count", withCount(objectCount + 8, 0x7FFFFFFF)},
    };
    for (const Case& c : cases)
    {
        const std::string path = WriteBytes(c.bytes);
        ErrorCapture errors;
        SerializedFile* file = nullptr;
        EXPECT_EQ(Open(path, file), -1) << c.what;
        EXPECT_EQ(errors.Errors(), std::vector<std::string>{Unknown(path)}) << c.what;
    }
}

// Metadata over several cache blocks reads whole; look-ups in any order, repeated or missing,
// give what a plain search of the table gives, also for a table out of order.
TEST_F(SerializedFileMetadata, LargeObjectTableAndLookupOrders)
{
    std::vector<int64_t> ascending;
    for (int64_t i = 0; i < 1000; ++i)
        ascending.push_back(2 * i + 1);
    const std::vector<int64_t> unordered = {9, 1, 5, 3, 7};
    const std::vector<int64_t> queries = {1, 1, 3, 3, 5, 4, 5, 7, 1999, 1999, 1997, 0, 2001, 9, 11, 9, 1, -3};
    for (const std::vector<int64_t>* ids : std::vector<const std::vector<int64_t>*>{&ascending, &unordered})
    {
        SerializedFileWriterLayout layout;
        const std::string path = Write(SampleDesc(17, false, *ids), ids == &ascending ? "large" : "unordered", &layout);
        SerializedFile* file = nullptr;
        ASSERT_EQ(Open(path, file), 0);
        if (ids == &ascending)
        {
            EXPECT_GT(layout.metadataSize, 2u * 7168u);
        }
        const dynamic_array<ObjectEntry>& objects = file->GetObjects();
        ASSERT_EQ(objects.size(), ids->size());
        for (size_t i = 0; i < ids->size(); ++i)
            EXPECT_EQ(objects[i].pathID, (*ids)[i]);
        for (int64_t id : queries)
        {
            const ObjectEntry* searched = std::lower_bound(objects.begin(), objects.end(), id,
                [](const ObjectEntry& entry, int64_t wanted) { return entry.pathID < wanted; });
            const ObjectEntry* expected = searched != objects.end() && searched->pathID == id ? searched : nullptr;
            EXPECT_EQ(file->FindObjectEntry(id), expected) << id << (ids == &ascending ? " ascending" : " unordered");
        }
    }
}
}
