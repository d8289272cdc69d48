// GI data files laid out byte by byte as the container says, read through the engine's stream:
// their names, each kind's reader with its refusals, the loaders with their messages, and the
// run-time buffers of a loaded system.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include <kits/enlighten/data.h>
#include <kits/enlighten/materials.h>
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/KestuGeoStream.h"
#include "Runtime/GI/Enlighten/Tests/GIDataTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using gitest::Block;
using gitest::Bytes;
using gitest::CoreFile;
using gitest::CountingBlock;

namespace
{
constexpr uint32_t kTag = Enlighten::kDataBlockTag;

// The bytes of Hash128 01 23 45 67 89 ab cd ef 01 23 45 67 89 ab cd ef.
Hash128 SampleGuid()
{
    const uint8_t bytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    Hash128 guid;
    std::memcpy(guid.hashData.u8, bytes, 16);
    return guid;
}

// An engine file over bytes in memory, read through the GI stream.
struct MemoryGIFile
{
    std::vector<uint8_t> bytes;
    FileAccessor file;
    KestuGeoStream geoStream{file};
    KestuGeoStream* stream = &geoStream;

    explicit MemoryGIFile(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        EXPECT_TRUE(OpenMemoryFileForReading(file, bytes.data(), bytes.size(), MemLabelIdentifier::File));
    }
    ~MemoryGIFile() { file.Close(); }
};

// Every read and seek a reader makes, with the position after it.
class RecordingStream : public Geo::IGeoInputStream
{
public:
    explicit RecordingStream(const std::vector<uint8_t>& bytes) : m_Stream(bytes.data(), bytes.size()) {}

    size_t Read(void* destination, size_t elementSize, size_t count) override
    {
        const size_t read = m_Stream.Read(destination, elementSize, count);
        log.push_back("read " + std::to_string(elementSize * count) + " to " + std::to_string(m_Stream.GetPosition()));
        return read;
    }
    uint64_t GetLength() const override { return m_Stream.GetLength(); }
    uint64_t GetPosition() const override { return m_Stream.GetPosition(); }
    bool SetPosition(uint64_t position) override
    {
        log.push_back("seek to " + std::to_string(position));
        return m_Stream.SetPosition(position);
    }
    bool GetDirectTransferFlag() const override { return false; }
    bool IsOk() const override { return m_Stream.IsOk(); }

    std::vector<std::string> log;

private:
    Geo::GeoMemoryStream m_Stream;
};

void WriteFileUnder(const std::string& folder, const basic_string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name.c_str();
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    testfiles::WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
}

// The eight files of a system and a probe set, by extension, laid out by hand.
struct SystemFileBytes
{
    std::vector<uint8_t> iws, vis, rsc, rgb, ecm, caw, rpc, pos;
};

SystemFileBytes SampleFiles()
{
    SystemFileBytes files;
    files.iws = CoreFile(kTag, 17, 16, 0x10,
        {Block{1, 5, {4, 0, 0, 0, 2, 0, 0, 0}}, CountingBlock(2, 5, 0x20), CountingBlock(3, 0, 0), CountingBlock(4, 17, 0x40)});
    files.vis = Bytes().Put(uint32_t(5)).Raw("\x01\x02\x03\x04\x05", 5).data;
    files.rsc = CoreFile(kTag, 37, 48, 0x30, {CountingBlock(1, 3, 0x50), CountingBlock(2, 5, 0x60), CountingBlock(3, 7, 0x70), CountingBlock(4, 9, 0x80)});
    files.rgb = Bytes().Put(uint32_t(0x58424752)).Put(int32_t(2)).Put(int32_t(1)).Raw("\x0a\x0b\x0c\x0d\x1a\x1b\x1c\x1d", 8).data;
    files.ecm = Bytes().Put(int32_t(2)).Put(int32_t(2)).Put(int32_t(0)).Put(int32_t(1)).Put(int32_t(1)).Put(int32_t(3)).data;
    const uint8_t materials[28] = {1, 0, 0, 0, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0, 0, 0, 0, 8, 0, 0, 0};
    files.caw = CoreFile(kTag, 12, 16, 0xC0, {Block{1, 5, std::vector<uint8_t>(materials, materials + 28)}, CountingBlock(2, 12, 0x90)});
    files.rpc = CoreFile(kTag, 40, 192, 0x00,
        {CountingBlock(1, 2, 0xA0), CountingBlock(2, 4, 0xA8), CountingBlock(3, 6, 0xB0), CountingBlock(4, 8, 0xB8), CountingBlock(5, 10, 0xC8)});
    files.pos = Bytes().Put(uint32_t(2)).Put(1.0f).Put(2.0f).Put(3.0f).Put(1.0f).Put(-1.0f).Put(-2.0f).Put(-3.0f).Put(1.0f).data;
    return files;
}

void ExpectSlot(const Enlighten::DataBlock& slot, const Block& block, const char* what)
{
    ASSERT_EQ(int32_t(block.payload.size()), slot.length) << what;
    ASSERT_NE(nullptr, slot.payload) << what;
    EXPECT_EQ(block.type, slot.type) << what;
    EXPECT_EQ(block.target, slot.target) << what;
    EXPECT_EQ(0, std::memcmp(block.payload.data(), slot.payload, block.payload.size())) << what;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(slot.payload) % 16) << what;
}

void ExpectHeader(const void* header, size_t size, uint8_t fill, const char* what)
{
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(uint8_t(fill + i), static_cast<const uint8_t*>(header)[i]) << what << " byte " << i;
}

// The kit's bytes of a record read back: what its writer makes of it.
template<class Record, class Write>
std::vector<uint8_t> Written(const Record& record, Write write)
{
    Geo::GeoMemoryStream stream;
    EXPECT_TRUE(write(&stream, record));
    return std::vector<uint8_t>(stream.GetBytes(), stream.GetBytes() + stream.GetSize());
}

// A memory file system under "gimem:" that counts its openings.
class CountingMemoryFileSystem : public MemoryFileSystem
{
public:
    CountingMemoryFileSystem() : MemoryFileSystem(MemLabelIdentifier::File, "gimem:") {}
    bool Open(FileEntryData& entry, FilePermission mode, uint32_t flags) override
    {
        if (mode == kFileRead)
            ++opens;
        return MemoryFileSystem::Open(entry, mode, flags);
    }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FileAccessor file;
        FileEntryData entry(path.c_str());
        uint64_t written = 0;
        EXPECT_TRUE(file.OpenEntry(entry, kFileWrite, 0) && file.Write(bytes.size(), bytes.data(), &written)) << path;
        file.Close();
    }
    int opens = 0;
};
} // namespace

TEST_F(GIDataFiles, NamesFollowTheGuidBytesAndTheKitsTarget)
{
    const Hash128 guid = SampleGuid();
    EXPECT_STREQ("01/0123456789abcdef0123456789abcdef.vis", GetGIDataFileName(guid, "vis").c_str());
    Hash128 newline = guid;
    newline.hashData.u8[0] = 0x0a;
    EXPECT_STREQ("0a/0a23456789abcdef0123456789abcdef.ecm", GetGIDataFileName(newline, "ecm").c_str());
    struct Target
    {
        int32_t index;
        const char* name;
    };
    for (const Target& t : {Target{0, "ref"}, Target{1, "sse"}, Target{2, "nil"}, Target{3, "nil"}, Target{4, "nil"}, Target{5, "neo"}, Target{9, "nil"},
             Target{-1, "neo"}})
        EXPECT_STREQ(t.name, GetEnlightenTargetName(t.index)) << t.index;
    EXPECT_STREQ("Levels/GI/Cave", GetSceneGIDataFolder("Levels/Cave.scene").c_str());
    EXPECT_STREQ("Assets/Scenes/GI/Main", GetSceneGIDataFolder("Assets/Scenes/Main.scene").c_str());
}

TEST_F(GIDataFiles, EveryKindReadsBackFromItsFileAsTheKitWritesIt)
{
    gitest::KitAllocationsReturn returned;
    const Hash128 guid = SampleGuid();
    const SystemFileBytes files = SampleFiles();
    const std::string folder = m_Temp.Path();
    const std::pair<const char*, const std::vector<uint8_t>*> named[] = {{"iws.neo", &files.iws}, {"vis", &files.vis}, {"rsc.neo", &files.rsc},
        {"rgb", &files.rgb}, {"ecm", &files.ecm}, {"caw", &files.caw}, {"rpc.neo", &files.rpc}, {"pos", &files.pos}};
    for (const auto& [extension, bytes] : named)
        WriteFileUnder(folder, GetGIDataFileName(guid, extension), *bytes);

    LogCollector log(LogCollector::kQuietConsole);
    RadiosityData system;
    ASSERT_TRUE(LoadRadiosityData(folder.c_str(), guid, system));
    EXPECT_EQ(guid, system.systemGuid);
    ASSERT_NE(nullptr, system.inputWorkspace);
    ExpectHeader(&system.inputWorkspace->header, 16, 0x10, "iws");
    ExpectSlot(system.inputWorkspace->blocks[0], Block{1, 5, {4, 0, 0, 0, 2, 0, 0, 0}}, "iws 1");
    ExpectSlot(system.inputWorkspace->blocks[1], CountingBlock(2, 5, 0x20), "iws 2");
    EXPECT_EQ(nullptr, system.inputWorkspace->blocks[2].payload) << "a block of length 0";
    ExpectSlot(system.inputWorkspace->blocks[3], CountingBlock(4, 17, 0x40), "iws 4");
    EXPECT_EQ(files.iws, Written(*system.inputWorkspace, &Enlighten::WriteInputWorkspace));
    ASSERT_NE(nullptr, system.visibilityData);
    EXPECT_EQ(0, std::memcmp("\x01\x02\x03\x04\x05", system.visibilityData, 5));
    ASSERT_NE(nullptr, system.systemCore);
    ExpectHeader(&system.systemCore->header, 48, 0x30, "rsc");
    // The loader asks for the optional block of bit 4 only: slots 1 and 3.
    ExpectSlot(system.systemCore->blocks[0], CountingBlock(1, 3, 0x50), "rsc 1");
    EXPECT_EQ(nullptr, system.systemCore->blocks[1].payload);
    ExpectSlot(system.systemCore->blocks[2], CountingBlock(3, 7, 0x70), "rsc 3");
    EXPECT_EQ(nullptr, system.systemCore->blocks[3].payload);
    ASSERT_NE(nullptr, system.rgbTexture);
    EXPECT_EQ(2, system.rgbTexture->Width());
    EXPECT_EQ(1, system.rgbTexture->Height());
    EXPECT_EQ(0x1d, system.rgbTexture->Texels()[7]);
    ASSERT_NE(nullptr, system.chartMap);
    EXPECT_EQ(2, system.chartMap->width);
    EXPECT_EQ(2, system.chartMap->height);
    EXPECT_EQ(3, system.chartMap->values[3]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(system.chartMap->values) % 16);
    ASSERT_NE(nullptr, system.materialData);
    ExpectHeader(&system.materialData->header, 16, 0xC0, "caw");
    ExpectSlot(system.materialData->blocks[1], CountingBlock(2, 12, 0x90), "caw 2");
    EXPECT_EQ(files.caw, Written(*system.materialData, &Enlighten::WriteClusterAlbedoWorkspaceMaterialData));

    ProbeSetData probes;
    ASSERT_TRUE(LoadProbeSetData(folder.c_str(), guid, probes));
    EXPECT_EQ(guid, probes.probeSetGuid);
    ASSERT_NE(nullptr, probes.probeSet);
    ExpectHeader(&probes.probeSet->header, 192, 0x00, "rpc");
    for (int i = 0; i < 5; ++i)
        ExpectSlot(probes.probeSet->blocks[i], CountingBlock(uint16_t(i + 1), size_t(2 + 2 * i), uint8_t(i < 4 ? 0xA0 + 8 * i : 0xC8)), "rpc");
    EXPECT_EQ(files.rpc, Written(*probes.probeSet, &Enlighten::WriteRadProbeSetCore));
    ASSERT_NE(nullptr, probes.positions);
    ASSERT_EQ(2u, probes.positions->positions.size());
    EXPECT_EQ(-3.0f, probes.positions->positions[1].z);
    EXPECT_TRUE(log.Messages().empty());

    system.Destroy();
    probes.Destroy();
    EXPECT_EQ(nullptr, system.inputWorkspace);
    EXPECT_EQ(nullptr, probes.positions);
}

TEST_F(GIDataFiles, CoreReadersReportAWrongTagDropOtherVersionsAndFreeCorruptData)
{
    struct Kind
    {
        const char* reader;
        uint32_t version;
        size_t headerBytes;
        int blockCount;
        bool checksStream;
        void* (*read)(Geo::IGeoInputStream*);
        void (*destroy)(void*);
    };
    const Kind kinds[] = {
        {"ReadInputWorkspace", 17, 16, 4, true, [](Geo::IGeoInputStream* s) -> void* { return Enlighten::ReadInputWorkspace(s, ~0u); },
            [](void* r) { Enlighten::DeleteRecord(static_cast<Enlighten::InputWorkspace*>(r)); }},
        {"ReadRadSystemCore", 37, 48, 4, true, [](Geo::IGeoInputStream* s) -> void* { return Enlighten::ReadRadSystemCore(s, ~0u); },
            [](void* r) { Enlighten::DeleteRecord(static_cast<Enlighten::RadSystemCore*>(r)); }},
        {"ReadRadProbeSetCore", 40, 192, 5, true, [](Geo::IGeoInputStream* s) -> void* { return Enlighten::ReadRadProbeSetCore(s, ~0u); },
            [](void* r) { Enlighten::DeleteRecord(static_cast<Enlighten::RadProbeSetCore*>(r)); }},
        {"ReadClusterAlbedoWorkspaceMaterialData", 12, 16, 2, false,
            [](Geo::IGeoInputStream* s) -> void* { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s); },
            [](void* r) { Enlighten::DeleteRecord(static_cast<Enlighten::ClusterAlbedoWorkspaceMaterialData*>(r)); }},
    };
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.reader);
        gitest::KitAllocationsReturn returned;
        gitest::KitErrors errors;
        std::vector<Block> blocks;
        for (int i = 0; i < kind.blockCount; ++i)
            blocks.push_back(CountingBlock(uint16_t(i), 6, uint8_t(i * 16)));
        const std::vector<uint8_t> valid = CoreFile(kTag, kind.version, kind.headerBytes, 0, blocks);
        {
            MemoryGIFile file(valid);
            void* record = kind.read(file.stream);
            EXPECT_NE(nullptr, record);
            kind.destroy(record);
        }
        {
            MemoryGIFile file(CoreFile(kTag + 1, kind.version, kind.headerBytes, 0, blocks));
            EXPECT_EQ(nullptr, kind.read(file.stream));
            ASSERT_EQ(1u, errors.Reports().size());
            EXPECT_EQ(16, errors.Reports()[0].severity);
            EXPECT_EQ(std::string(kind.reader) + " failed : invalid data format", errors.Reports()[0].text);
        }
        errors.Clear();
        for (uint32_t version : {kind.version - 1, kind.version + 1})
        {
            MemoryGIFile file(CoreFile(kTag, version, kind.headerBytes, 0, blocks));
            EXPECT_EQ(nullptr, kind.read(file.stream)) << version;
        }
        EXPECT_TRUE(errors.Reports().empty());

        // Cut inside the last payload (its length then exceeds what is left), and cut inside the
        // last block's descriptor (its length is never read).
        const std::string corrupt = std::string(kind.reader) + " failed : corrupt data";
        for (size_t cut : {valid.size() - 3, valid.size() - 6 - 4})
        {
            MemoryGIFile file(std::vector<uint8_t>(valid.begin(), valid.begin() + ptrdiff_t(cut)));
            void* record = kind.read(file.stream);
            if (kind.checksStream || cut == valid.size() - 3)
                EXPECT_EQ(nullptr, record) << cut;
            else
                EXPECT_NE(nullptr, record) << "a material data file cut off is not noticed";
            kind.destroy(record);
        }
        if (kind.checksStream)
        {
            ASSERT_EQ(2u, errors.Reports().size());
            EXPECT_EQ(corrupt, errors.Reports()[1].text);
        }
        else
            EXPECT_TRUE(errors.Reports().empty());
    }
}

TEST_F(GIDataFiles, BlockLengthsTheFileCannotHoldAreRefusedBeforeAnyReadOrSeek)
{
    gitest::KitAllocationsReturn returned;
    gitest::KitErrors errors;
    for (int32_t length : {-1, -2147483647 - 1, 100, 2147483647})
    {
        Bytes bytes;
        bytes.Put(kTag).Put(uint32_t(37)).Fill(0, 48).Put(uint16_t(1)).Put(uint16_t(5)).Put(length).Fill(0xEE, 40);
        RecordingStream stream(bytes.data);
        EXPECT_EQ(nullptr, Enlighten::ReadRadSystemCore(&stream, ~0u)) << length;
        EXPECT_EQ((std::vector<std::string>{"read 8 to 8", "read 48 to 56", "read 4 to 60", "read 4 to 64"}), stream.log) << length;
        // The same length in a slot the mask leaves out is not skipped either.
        Bytes second;
        second.Put(kTag).Put(uint32_t(37)).Fill(0, 48).Put(uint16_t(1)).Put(uint16_t(5)).Put(int32_t(0)).Put(uint16_t(2)).Put(uint16_t(5)).Put(length);
        RecordingStream masked(second.data);
        EXPECT_EQ(nullptr, Enlighten::ReadRadSystemCore(&masked, 4)) << length;
        EXPECT_EQ("read 4 to 72", masked.log.back()) << length;
    }
    EXPECT_EQ(8u, errors.Reports().size());
    EXPECT_EQ(0, Geo::GetLiveAllocationCount("RadSystemCore block"));
}

TEST_F(GIDataFiles, TheSystemCoreMaskReadsSlotsOneAndThreeAndSeeksOverTheOthers)
{
    gitest::KitAllocationsReturn returned;
    const std::vector<uint8_t> bytes =
        CoreFile(kTag, 37, 48, 0, {CountingBlock(1, 3, 0), CountingBlock(2, 5, 0), CountingBlock(3, 7, 0), CountingBlock(4, 9, 0)});
    RecordingStream stream(bytes);
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(&stream, 4);
    ASSERT_NE(nullptr, core);
    EXPECT_EQ((std::vector<std::string>{"read 8 to 8", "read 48 to 56",
                  "read 4 to 60", "read 4 to 64", "read 3 to 67",   // slot 1, always
                  "read 4 to 71", "read 4 to 75", "seek to 80",     // slot 2, mask 8
                  "read 4 to 84", "read 4 to 88", "read 7 to 95",   // slot 3, mask 4
                  "read 4 to 99", "read 4 to 103", "seek to 112"}), // slot 4, mask 1
        stream.log);
    EXPECT_EQ(3, core->blocks[0].length);
    EXPECT_EQ(7, core->blocks[2].length);
    EXPECT_EQ(nullptr, core->blocks[1].payload);
    EXPECT_EQ(nullptr, core->blocks[3].payload);
    Enlighten::DeleteRecord(core);

    // A block of length 0 reads no payload and leaves its slot empty.
    const std::vector<uint8_t> empty = CoreFile(kTag, 17, 16, 0, {CountingBlock(1, 0, 0), CountingBlock(2, 0, 0), CountingBlock(3, 0, 0), CountingBlock(4, 2, 0)});
    RecordingStream emptyStream(empty);
    Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(&emptyStream, ~0u);
    ASSERT_NE(nullptr, workspace);
    EXPECT_EQ(nullptr, workspace->blocks[0].payload);
    EXPECT_EQ(0, workspace->blocks[0].length);
    EXPECT_EQ(2 + 3 * 2 + 3, int(emptyStream.log.size())) << "no payload read for the three empty blocks";
    Enlighten::DeleteRecord(workspace);
}

TEST_F(GIDataFiles, ChartMapsVisibilityAndProbePositionsCheckTheirSizes)
{
    gitest::KitAllocationsReturn returned;
    struct ChartCase
    {
        std::vector<uint8_t> bytes;
        bool read;
        int32_t width;
    };
    const ChartCase charts[] = {
        {Bytes().Put(int32_t(0)).Put(int32_t(5)).data, true, 0},
        {Bytes().Put(int32_t(2)).Put(int32_t(1)).Put(int32_t(7)).Put(int32_t(9)).data, true, 2},
        {Bytes().Put(int32_t(-1)).Put(int32_t(-1)).Put(int32_t(7)).data, false, 0},
        {Bytes().Put(int32_t(2)).Put(int32_t(2)).Put(int32_t(7)).Put(int32_t(7)).Put(int32_t(7)).data, false, 0},
        // 65536 x 65536 texels: 0 in 32 bits; far more than the file holds.
        {Bytes().Put(int32_t(65536)).Put(int32_t(65536)).Put(int32_t(7)).data, false, 0},
        {Bytes().Put(int32_t(2)).data, false, 0},
    };
    for (size_t i = 0; i < std::size(charts); ++i)
    {
        MemoryGIFile file(charts[i].bytes);
        ChartMap map;
        EXPECT_EQ(charts[i].read, ReadChartMap(map, file.stream)) << i;
        EXPECT_EQ(charts[i].width, map.width) << i;
        EXPECT_EQ(charts[i].width == 2, map.values != nullptr) << i;
        if (map.values != nullptr)
        {
            EXPECT_EQ(9, map.values[1]);
        }
        KESTU_FREE(MemLabelIdentifier::GI, map.values);
    }

    struct Case
    {
        std::vector<uint8_t> bytes;
        bool read;
    };
    for (const Case& c : {Case{Bytes().Put(uint32_t(3)).Raw("abc", 3).data, true}, Case{Bytes().Put(uint32_t(0)).data, true},
             Case{Bytes().Put(uint32_t(1000)).Raw("abc", 3).data, false}, Case{Bytes().Raw("ab", 2).data, false}})
    {
        MemoryGIFile file(c.bytes);
        void* visibility = ReadVisibilityData(file.stream);
        EXPECT_EQ(c.read, visibility != nullptr) << c.bytes.size();
        Geo::Free(visibility, kVisibilityDataAllocationName);
    }
    for (const Case& c : {Case{Bytes().Put(uint32_t(1)).Put(1.0f).Put(2.0f).Put(3.0f).Put(4.0f).data, true}, Case{Bytes().Put(uint32_t(0)).data, true},
             Case{Bytes().Put(uint32_t(0x10000000)).Put(1.0f).Put(2.0f).Put(3.0f).Put(4.0f).data, false}, Case{Bytes().data, false}})
    {
        MemoryGIFile file(c.bytes);
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        EXPECT_EQ(c.read, ReadProbeSetPositions(*positions, file.stream)) << c.bytes.size();
        EXPECT_LE(positions->positions.size(), 1u);
        ProbeSetPositions::Destroy(positions);
    }
}

TEST_F(GIDataFiles, AMissingFileIsReportedOnceAndTheSystemsOtherFilesAreStillOpened)
{
    gitest::KitAllocationsReturn returned;
    CountingMemoryFileSystem memory;
    ASSERT_TRUE(GetFileSystem().MountHandler(&memory));
    const Hash128 guid = SampleGuid();
    const SystemFileBytes files = SampleFiles();
    const std::string folder = "gimem:/Levels/GI/Cave";
    for (const auto& [extension, bytes] : {std::pair{"iws.neo", &files.iws}, std::pair{"rsc.neo", &files.rsc}, std::pair{"rgb", &files.rgb},
             std::pair{"ecm", &files.ecm}, std::pair{"caw", &files.caw}})
        memory.Write(folder + "/" + GetGIDataFileName(guid, extension).c_str(), *bytes);

    {
        LogCollector log(LogCollector::kQuietConsole);
        RadiosityData system;
        EXPECT_FALSE(LoadRadiosityData(folder.c_str(), guid, system));
        EXPECT_EQ(6, memory.opens);
        const std::string name = GetGIDataFileName(guid, "vis").c_str();
        const std::string path = PathToAbsolute((folder + "/" + name).c_str()).c_str();
        EXPECT_EQ((std::vector<std::string>{"Failed opening GI file at relative path: '" + name + "'. Absolute path: '" + path + "'.\n"}),
            log.MessagesOf({LogTypeError}));
        EXPECT_EQ(nullptr, system.inputWorkspace) << "the partial record is destroyed";
        EXPECT_EQ(nullptr, system.chartMap);
    }

    // A file that opens but does not read names itself after the kit's own report.
    {
        memory.Write(folder + "/" + GetGIDataFileName(guid, "vis").c_str(), files.vis);
        std::vector<uint8_t> badTag = files.caw;
        badTag[0] ^= 1;
        memory.Write(folder + "/" + GetGIDataFileName(guid, "caw").c_str(), badTag);
        LogCollector log(LogCollector::kQuietConsole);
        gitest::KitErrors errors;
        RadiosityData system;
        EXPECT_FALSE(LoadRadiosityData(folder.c_str(), guid, system));
        const std::string name = GetGIDataFileName(guid, "caw").c_str();
        EXPECT_EQ((std::vector<std::string>{"Failed reading from: '" + name + "'.\n"}), log.MessagesOf({LogTypeError}));
        ASSERT_EQ(1u, errors.Reports().size());
        EXPECT_EQ("ReadClusterAlbedoWorkspaceMaterialData failed : invalid data format", errors.Reports()[0].text);
    }
    EXPECT_TRUE(GetFileSystem().UnmountHandler(&memory));
}

TEST_F(GIDataFiles, RuntimeBuffersAreMadeOnFirstUseAndDestroyReturnsEveryKitBlock)
{
    gitest::KitAllocationsReturn returned;
    RadiosityData system;
    EXPECT_EQ(nullptr, system.GetAlbedoBuffer()) << "nothing to make them from";
    int32_t width = -1, height = -1;
    system.GetTextureSize(width, height);
    EXPECT_EQ(-1, width) << "no core, no size";

    system.inputWorkspace = Enlighten::CreateRecord<Enlighten::InputWorkspace>();
    const Enlighten::InputWorkspaceTexels texels = {4, 2};
    Enlighten::SetRecordBlock(*system.inputWorkspace, 0, 1, 5, &texels, sizeof(texels));
    system.systemCore = Enlighten::CreateRecord<Enlighten::RadSystemCore>();
    system.systemCore->header.outputWidth = 4;
    system.systemCore->header.outputHeight = 2;
    system.materialData = Enlighten::CreateRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData>();
    const uint32_t noMaterials = 0;
    Enlighten::SetRecordBlock(*system.materialData, 0, 1, 5, &noMaterials, 4);
    system.visibilityData = Geo::Allocate(16, 16, kVisibilityDataAllocationName);
    system.rgbTexture = Geo::GeoRGBXTexture::MakeEmpty();
    system.chartMap = ChartMap::Create();

    Enlighten::EmissiveBuffer* emissive = system.GetEmissiveBuffer();
    ASSERT_NE(nullptr, emissive);
    EXPECT_EQ(8, Enlighten::GetBufferTexelCount(emissive));
    ASSERT_NE(nullptr, system.albedoBuffer);
    EXPECT_EQ(8, Enlighten::GetBufferTexelCount(system.albedoBuffer));
    ASSERT_NE(nullptr, system.dynamicMaterialWorkspace);
    for (const char* name : {"DynamicMaterialWorkspace", "AlbedoBuffer", "EmissiveBuffer"})
        EXPECT_EQ(1, Geo::GetLiveAllocationCount(name)) << name;
    ASSERT_NE(nullptr, system.albedoTextureData);
    ASSERT_NE(nullptr, system.emissiveTextureData);
    EXPECT_EQ(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(system.albedoTextureData, system.albedoTextureData + 32));
    EXPECT_EQ(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(system.emissiveTextureData, system.emissiveTextureData + 64));
    system.GetTextureSize(width, height);
    EXPECT_EQ(4, width);
    EXPECT_EQ(2, height);
    // Made once: later accessors answer the same objects.
    EXPECT_EQ(emissive, system.GetEmissiveBuffer());
    uint8_t* albedo = system.GetAlbedoTextureData();
    EXPECT_EQ(albedo, system.albedoTextureData);
    EXPECT_EQ(1, Geo::GetLiveAllocationCount("AlbedoBuffer"));

    system.Destroy();
    for (const char* name : {"InputWorkspace", "InputWorkspace block", "RadSystemCore", "ClusterAlbedoWorkspaceMaterialData",
             "ClusterAlbedoWorkspaceMaterialData block", "VisibilityData", "GeoRGBXTexture", "DynamicMaterialWorkspace", "AlbedoBuffer", "EmissiveBuffer"})
        EXPECT_EQ(0, Geo::GetLiveAllocationCount(name)) << name;
    EXPECT_EQ(nullptr, system.albedoTextureData);
    EXPECT_EQ(nullptr, system.dynamicMaterialWorkspace);
    system.Destroy();
}
