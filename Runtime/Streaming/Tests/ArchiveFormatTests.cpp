#include <gtest/gtest.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Streaming/Tests/StreamingTestSupport.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"

using namespace streamingtest;

namespace
{
typedef dynamic_array<uint8_t> Bytes;

// A read-only accessor over bytes kept by the caller.
class MemoryAccessor
{
public:
    explicit MemoryAccessor(const uint8_t* bytes, size_t size)
    {
        SingleBlockMemoryFileData* data = KESTU_NEW(SingleBlockMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File,
            const_cast<uint8_t*>(bytes), size, false);
        MemoryFile* file = KESTU_NEW(MemoryFile, MemLabelIdentifier::File, MemLabelIdentifier::File, data, kFileRead);
        data->Release();
        EXPECT_TRUE(m_Accessor.OpenEntry(CreateIFileAdapterEntry(MemLabelIdentifier::File, file, true), kFileRead, 0));
    }
    explicit MemoryAccessor(const Bytes& bytes) : MemoryAccessor(bytes.data(), bytes.size()) {}
    FileAccessor& operator*() { return m_Accessor; }

private:
    FileAccessor m_Accessor;
};

void PutUInt32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

void PutUInt64(Bytes& bytes, size_t at, uint64_t value)
{
    PutUInt32(bytes, at, uint32_t(value >> 32));
    PutUInt32(bytes, at + 4, uint32_t(value));
}

// Positions in a "KestuFS" header written with the default version texts.
constexpr size_t kFileSizeAt = 24;
constexpr size_t kCompressedInfoSizeAt = 32;
constexpr size_t kUncompressedInfoSizeAt = 36;
constexpr size_t kFlagsAt = 40;
constexpr size_t kHeaderLength = 44;

struct SampleFile
{
    std::string path;
    std::vector<uint8_t> bytes;
    uint32_t flags;
};

// Serialized files, a file that does not compress, and enough small files for the directory to
// compress.
std::vector<SampleFile> MakeSampleFiles()
{
    std::vector<SampleFile> files;
    files.push_back({"level0", MakeSampleBytes(3000, 1), ArchiveNodeFlags::SerializedFileNode});
    files.push_back({"sharedassets0.assets", MakeSampleBytes(150000, 2), ArchiveNodeFlags::SerializedFileNode});
    files.push_back({"Resources/x.png", MakeRandomBytes(30000, 3), 0});
    for (int i = 0; i < 40; ++i)
        files.push_back({"Data/Managed/file" + std::to_string(i) + ".bytes", MakeSampleBytes(500 + i * 37, 10 + i), 0});
    return files;
}

void AddFiles(ArchiveWriter& writer, const std::vector<SampleFile>& files)
{
    for (const SampleFile& file : files)
        writer.AddFile(file.path.c_str(), file.bytes.data(), file.bytes.size(), file.flags);
}

int Read(const Bytes& bytes, ArchiveDescription& description, uint64_t archiveOffset = 0)
{
    MemoryAccessor accessor(bytes);
    const int result = ReadArchiveDescription(*accessor, archiveOffset, description);
    if (result == 0)
    {
        EXPECT_EQ(uint64_t((*accessor).GetPosition()), description.dataStart) << "accessor left at the data start";
    }
    return result;
}

void ExpectDirectory(const ArchiveDirectory& directory, const std::vector<SampleFile>& files)
{
    ASSERT_EQ(directory.size(), files.size());
    uint64_t offset = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ(std::string(directory[i].path.c_str()), files[i].path);
        EXPECT_EQ(directory[i].offset, offset) << files[i].path;
        EXPECT_EQ(directory[i].size, files[i].bytes.size()) << files[i].path;
        EXPECT_EQ(directory[i].flags, files[i].flags) << files[i].path;
        offset += files[i].bytes.size();
    }
}

uint64_t TotalUncompressed(const ArchiveDescription& description)
{
    uint64_t total = 0;
    for (const ArchiveBlock& block : description.blocksInfo.blocks)
        total += block.uncompressedSize;
    return total;
}

// Decodes every block of an archive the way the storage reader does: stored and same-size blocks
// copied, sequential ones streamed in 64 KiB windows from 64 KiB input chunks, the rest whole.
std::vector<uint8_t> DecodeStream(const Bytes& archive, const ArchiveDescription& description)
{
    std::vector<uint8_t> stream;
    uint64_t position = description.dataStart;
    for (const ArchiveBlock& block : description.blocksInfo.blocks)
    {
        const uint8_t* stored = archive.data() + position;
        position += block.compressedSize;
        EXPECT_LE(position, archive.size());
        std::vector<uint8_t> output(block.uncompressedSize);
        const int32_t type = int32_t(block.GetCompressionType());
        if (type == kCompressionNone || (!block.IsSequential() && block.compressedSize == block.uncompressedSize))
        {
            std::copy(stored, stored + block.compressedSize, output.begin());
        }
        else
        {
            IDecompressor* decompressor = CreateDecompressor(type, MemLabelIdentifier::TempAlloc);
            if (!block.IsSequential())
            {
                size_t sourceSize = block.compressedSize, outputSize = output.size();
                EXPECT_TRUE(decompressor->DecompressMemory(stored, sourceSize, output.data(), outputSize));
                EXPECT_EQ(outputSize, output.size());
            }
            else
            {
                void* context = nullptr;
                EXPECT_TRUE(decompressor->StartStreaming(context, block.uncompressedSize));
                size_t consumed = 0, produced = 0;
                while (produced < output.size())
                {
                    size_t sourceSize = std::min<size_t>(65536, block.compressedSize - consumed);
                    size_t window = std::min<size_t>(65536, output.size() - produced);
                    const bool last = consumed + sourceSize == block.compressedSize && produced + window == output.size();
                    if (!decompressor->DecompressStreaming(context, stored + consumed, sourceSize, output.data() + produced,
                            window, last) || (sourceSize == 0 && window == 0))
                    {
                        ADD_FAILURE() << "streamed decoding stopped at " << produced;
                        break;
                    }
                    consumed += sourceSize;
                    produced += window;
                }
                decompressor->EndStreaming(context);
            }
            KESTU_DELETE(decompressor, MemLabelIdentifier::TempAlloc);
        }
        stream.insert(stream.end(), output.begin(), output.end());
    }
    return stream;
}
} // namespace

TEST(ArchiveHeaders, Table)
{
    const std::vector<SampleFile> files = MakeSampleFiles();
    ArchiveWriter writer;
    AddFiles(writer, files);
    const uint64_t streamSize = writer.GetStream().size();
    auto current = [&](ArchiveWriterSettings settings) {
        return [&writer, settings](Bytes& out) { ASSERT_TRUE(writer.WriteKestuFS(settings, out)); };
    };
    ArchiveWriterSettings lz4;
    ArchiveWriterSettings infoAtEnd;
    infoAtEnd.infoAtEnd = true;
    ArchiveWriterSettings noDirectory;
    noDirectory.directoryInInfo = false;
    ArchiveWriterSettings version7;
    version7.formatVersion = 7;
    ArchiveWriterSettings lzmaInfo;
    lzmaInfo.infoCompression = kCompressionLzma;
    lzmaInfo.blockCompression = kCompressionLzma;
    ArchiveWriterSettings webForm;
    webForm.webSignature = true;
    ArchiveWriterSettings webFormWithoutFlag;
    webFormWithoutFlag.webSignature = true;
    webFormWithoutFlag.webSignatureFlag = false;
    ArchiveWriterSettings storedInfo;
    storedInfo.infoCompression = kCompressionNone;
    ArchiveWriterSettings smallBlocks;
    smallBlocks.blockSize = 8192;

    // Legacy names: flags come from the extension, case-sensitively.
    ArchiveWriter legacy;
    const std::vector<uint8_t> small = MakeSampleBytes(700, 5);
    const char* const legacyNames[] = {"sharedassets0.assets", "level0", "x.png", "x.Assets", "Folder.v2/level1", "x.sharedAssets"};
    const uint32_t legacyFlags[] = {4, 4, 0, 0, 4, 4};
    for (const char* name : legacyNames)
        legacy.AddFile(name, small.data(), small.size());
    auto checkLegacyNames = [&](const ArchiveDescription& d) {
        ASSERT_EQ(d.directory.size(), 6u);
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ(std::string(d.directory[i].path.c_str()), legacyNames[i]);
            EXPECT_EQ(d.directory[i].flags, legacyFlags[i]) << legacyNames[i];
            EXPECT_EQ(d.directory[i].size, small.size());
        }
    };

    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> make;
        int expected;
        std::function<void(const ArchiveDescription&, const Bytes&)> check;
    };
    const Case cases[] = {
        {"KestuFS v6 opens", current(lz4), 0,
            [&](const ArchiveDescription& d, const Bytes& bytes) {
                EXPECT_EQ(std::string(d.header.signature.c_str()), "KestuFS");
                EXPECT_EQ(d.header.formatVersion, 6u);
                EXPECT_EQ(std::string(d.header.engineVersion.c_str()), "5.x.x");
                EXPECT_EQ(d.header.fileSize, bytes.size());
                EXPECT_EQ(d.header.flags, uint32_t(ArchiveFlags::DirectoryInInfo | kCompressionLz4));
                EXPECT_LT(d.header.compressedInfoSize, d.header.uncompressedInfoSize);
                EXPECT_EQ(d.dataStart, kHeaderLength + d.header.compressedInfoSize);
                EXPECT_TRUE(d.directoryComplete);
                EXPECT_EQ(TotalUncompressed(d), streamSize);
                ExpectDirectory(d.directory, files);
            }},
        {"LZMA information area", current(lzmaInfo), 0,
            [&](const ArchiveDescription& d, const Bytes&) {
                EXPECT_EQ(d.header.flags & ArchiveFlags::CompressionTypeMask, uint32_t(kCompressionLzma));
                ExpectDirectory(d.directory, files);
            }},
        {"stored information area", current(storedInfo), 0,
            [&](const ArchiveDescription& d, const Bytes&) {
                EXPECT_EQ(d.header.compressedInfoSize, d.header.uncompressedInfoSize);
                ExpectDirectory(d.directory, files);
            }},
        {"format version 7 refused", current(version7), -1, nullptr},
        {"compressed information larger than uncompressed refused",
            [&](Bytes& out) {
                current(lz4)(out);
                PutUInt32(out, kCompressedInfoSizeAt, 5000);
                PutUInt32(out, kUncompressedInfoSizeAt, 4999);
            },
            -1, nullptr},
        {"information at the end", current(infoAtEnd), 0,
            [&](const ArchiveDescription& d, const Bytes& bytes) {
                EXPECT_EQ(d.dataStart, kHeaderLength);
                EXPECT_EQ(d.header.fileSize, bytes.size());
                ExpectDirectory(d.directory, files);
            }},
        {"information at the end of an unknown file size",
            [&](Bytes& out) {
                current(infoAtEnd)(out);
                PutUInt64(out, kFileSizeAt, 0);
            },
            -1, nullptr},
        {"no directory in the information area", current(noDirectory), 0,
            [&](const ArchiveDescription& d, const Bytes&) {
                EXPECT_TRUE(d.directory.empty());
                EXPECT_TRUE(d.directoryComplete);
                EXPECT_EQ(TotalUncompressed(d), streamSize);
            }},
        {"block that did not compress stored with its type", current(smallBlocks), 0,
            [&](const ArchiveDescription& d, const Bytes& bytes) {
                // The random bytes of x.png fill blocks that LZ4 cannot shrink.
                const auto stored = std::find_if(d.blocksInfo.blocks.begin(), d.blocksInfo.blocks.end(),
                    [](const ArchiveBlock& b) { return b.compressedSize == b.uncompressedSize; });
                ASSERT_NE(stored, d.blocksInfo.blocks.end());
                EXPECT_EQ(stored->flags, uint16_t(kCompressionLz4));
                EXPECT_EQ(DecodeStream(bytes, d), std::vector<uint8_t>(writer.GetStream().begin(), writer.GetStream().end()));
            }},
        {"current form behind the web signature", current(webForm), 0,
            [&](const ArchiveDescription& d, const Bytes&) {
                EXPECT_EQ(std::string(d.header.signature.c_str()), "KestuFS");
                EXPECT_NE(d.header.flags & ArchiveFlags::WebSignatureForm, 0u);
                // The form's header length is 36 plus the texts: one byte beyond its fields.
                EXPECT_EQ(d.dataStart, kHeaderLength + 2 + d.header.compressedInfoSize);
                ExpectDirectory(d.directory, files);
            }},
        {"current form behind the web signature, flags without the web bit", current(webFormWithoutFlag), 0,
            [&](const ArchiveDescription& d, const Bytes& bytes) {
                EXPECT_EQ(std::string(d.header.signature.c_str()), "KestuFS");
                EXPECT_EQ(d.header.flags & ArchiveFlags::WebSignatureForm, 0u);
                // Laid out after the 8-character signature: one byte more than behind "KestuFS".
                EXPECT_EQ(d.dataStart, kHeaderLength + 1 + d.header.compressedInfoSize);
                ExpectDirectory(d.directory, files);
                EXPECT_EQ(DecodeStream(bytes, d), std::vector<uint8_t>(writer.GetStream().begin(), writer.GetStream().end()));
            }},
        {"KestuRaw with no levels", [&](Bytes& out) { ASSERT_TRUE(legacy.WriteKestuRaw(5, 0, out)); }, 0,
            [&](const ArchiveDescription& d, const Bytes&) {
                ASSERT_EQ(d.blocksInfo.blocks.size(), 1u);
                EXPECT_EQ(d.blocksInfo.blocks[0].uncompressedSize, 0u);
                EXPECT_EQ(d.blocksInfo.blocks[0].compressedSize, 0u);
                EXPECT_EQ(d.blocksInfo.blocks[0].flags, uint16_t(ArchiveBlockFlags::SequentialBlock));
                EXPECT_EQ(d.header.flags, 0u);
                checkLegacyNames(d);
            }},
        {"KestuRaw version 1, two levels", [&](Bytes& out) { ASSERT_TRUE(legacy.WriteKestuRaw(1, 2, out)); }, 0,
            [&](const ArchiveDescription& d, const Bytes& bytes) {
                EXPECT_EQ(d.header.fileSize, 0u);
                EXPECT_EQ(d.dataStart + d.blocksInfo.blocks[0].compressedSize, bytes.size());
                EXPECT_TRUE(d.directoryComplete);
                checkLegacyNames(d);
            }},
        {"KestuRaw level count below the streamed count",
            [&](Bytes& out) {
                ASSERT_TRUE(legacy.WriteKestuRaw(5, 2, out));
                PutUInt32(out, 9 + 4 + 12 + 20 + 4 + 4, 3); // the count before the level count
            },
            -1, nullptr},
        {"KestuWeb stream", [&](Bytes& out) { ASSERT_TRUE(legacy.WriteKestuWeb(3, 1, out)); }, 0,
            [&](const ArchiveDescription& d, const Bytes& bytes) {
                ASSERT_EQ(d.blocksInfo.blocks.size(), 1u);
                const ArchiveBlock& block = d.blocksInfo.blocks[0];
                EXPECT_EQ(block.flags, uint16_t(ArchiveBlockFlags::SequentialBlock | kCompressionLzma));
                EXPECT_TRUE(d.webStreamGap);
                EXPECT_EQ(d.dataStart + block.compressedSize + 8, bytes.size());
                EXPECT_FALSE(d.directoryComplete);
                EXPECT_TRUE(d.directory.empty());
            }},
        {"KestuArchive version 5", [&](Bytes& out) { ASSERT_TRUE(writer.WriteKestuArchive(lz4, 5, out)); }, 0,
            [&](const ArchiveDescription& d, const Bytes& bytes) {
                EXPECT_EQ(std::string(d.header.signature.c_str()), "KestuArchive");
                EXPECT_EQ(d.header.flags, uint32_t(ArchiveFlags::DirectoryInInfo));
                EXPECT_EQ(d.header.compressedInfoSize, d.dataStart);
                ExpectDirectory(d.directory, files);
                EXPECT_EQ(DecodeStream(bytes, d), std::vector<uint8_t>(writer.GetStream().begin(), writer.GetStream().end()));
            }},
        {"KestuArchive version 4 refused", [&](Bytes& out) { ASSERT_TRUE(writer.WriteKestuArchive(lz4, 4, out)); }, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        c.make(bytes);
        ArchiveDescription description;
        ASSERT_EQ(Read(bytes, description), c.expected);
        if (c.check)
            c.check(description, bytes);
    }
}

TEST(ArchiveHeaders, EveryCompressionReadsBack)
{
    const std::vector<SampleFile> files = MakeSampleFiles();
    ArchiveWriter writer;
    AddFiles(writer, files);
    const std::vector<uint8_t> stream(writer.GetStream().begin(), writer.GetStream().end());
    struct Shape
    {
        int32_t compression;
        bool sequential;
        uint32_t blockSize;
    };
    const Shape shapes[] = {
        {kCompressionNone, false, 65536}, {kCompressionLz4, false, 65536}, {kCompressionLz4HC, false, 100000},
        {kCompressionLzma, false, 65536}, {kCompressionLzma, true, 200000}, {kCompressionLz4, false, 1u << 30},
    };
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(testing::Message() << "compression " << shape.compression << (shape.sequential ? " sequential" : "")
                                        << " blocks of " << shape.blockSize);
        ArchiveWriterSettings settings;
        settings.blockCompression = shape.compression;
        settings.sequentialBlocks = shape.sequential;
        settings.blockSize = shape.blockSize;
        for (bool currentForm : {true, false})
        {
            Bytes bytes;
            ASSERT_TRUE(currentForm ? writer.WriteKestuFS(settings, bytes) : writer.WriteKestuArchive(settings, 5, bytes));
            ArchiveDescription description;
            ASSERT_EQ(Read(bytes, description), 0);
            const size_t expectedBlocks = (stream.size() + shape.blockSize - 1) / shape.blockSize;
            EXPECT_EQ(description.blocksInfo.blocks.size(), expectedBlocks);
            if (shape.compression != kCompressionNone)
            {
                // Incompressible blocks aside, blocks carry the writer's code and sequential mark.
                const ArchiveBlock& first = description.blocksInfo.blocks[0];
                EXPECT_EQ(first.GetCompressionType(), uint32_t(shape.compression == kCompressionLz4HC ? 3 : shape.compression));
                EXPECT_EQ(first.IsSequential(), shape.sequential);
                EXPECT_LT(first.compressedSize, first.uncompressedSize);
            }
            EXPECT_EQ(DecodeStream(bytes, description), stream);

            dynamic_array<uint64_t> uncompressedOffsets, compressedOffsets;
            ComputeArchiveBlockOffsets(description.blocksInfo.blocks, uncompressedOffsets, compressedOffsets);
            ASSERT_EQ(uncompressedOffsets.size(), expectedBlocks + 1);
            EXPECT_EQ(uncompressedOffsets[0], 0u);
            EXPECT_EQ(uncompressedOffsets.back(), stream.size());
            EXPECT_EQ(description.dataStart + compressedOffsets.back(),
                bytes.size() - (currentForm && settings.infoAtEnd ? description.header.compressedInfoSize : 0));
        }
    }
}

TEST(ArchiveHeaders, KestuWebDirectoryIsInsideTheStream)
{
    ArchiveWriter writer;
    const std::vector<uint8_t> first = MakeSampleBytes(40000, 21), second = MakeRandomBytes(3000, 22);
    writer.AddFile("level0", first.data(), first.size());
    writer.AddFile("Icons/app.png", second.data(), second.size());
    Bytes bytes;
    ASSERT_TRUE(writer.WriteKestuWeb(2, 1, bytes));
    ArchiveDescription description;
    ASSERT_EQ(Read(bytes, description), 0);
    ASSERT_TRUE(description.webStreamGap);
    const ArchiveBlock& block = description.blocksInfo.blocks[0];

    // The decoder gets the 5 property bytes, then the data behind the 8-byte gap.
    std::vector<uint8_t> stored(bytes.begin() + description.dataStart, bytes.begin() + description.dataStart + 5);
    stored.insert(stored.end(), bytes.begin() + description.dataStart + 13, bytes.end());
    ASSERT_EQ(stored.size(), block.compressedSize);
    LzmaDecompressor lzma;
    void* context = nullptr;
    ASSERT_TRUE(lzma.StartStreaming(context, block.uncompressedSize));
    std::vector<uint8_t> decoded(block.uncompressedSize);
    size_t sourceSize = stored.size(), decodedSize = decoded.size();
    ASSERT_TRUE(lzma.DecompressStreaming(context, stored.data(), sourceSize, decoded.data(), decodedSize, true));
    lzma.EndStreaming(context);
    ASSERT_EQ(decodedSize, decoded.size());

    MemoryAccessor accessor(decoded.data(), decoded.size());
    ArchiveDirectory directory;
    ASSERT_EQ(ReadArchiveDirectory(*accessor, basic_string(kArchiveSignatureWeb), directory), 0);
    ASSERT_EQ(directory.size(), 2u);
    EXPECT_EQ(directory[0].flags, uint32_t(ArchiveNodeFlags::SerializedFileNode));
    EXPECT_EQ(directory[1].flags, 0u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), decoded.begin() + directory[0].offset));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), decoded.begin() + directory[1].offset));
    EXPECT_EQ(ReadArchiveDirectory(*accessor, basic_string(kArchiveSignatureArchive), directory), -1);
}

TEST(ArchiveHeaders, DamagedInput)
{
    const std::vector<SampleFile> files = MakeSampleFiles();
    ArchiveWriter writer;
    AddFiles(writer, files);
    ArchiveWriterSettings stored;
    stored.infoCompression = kCompressionNone;
    Bytes good;
    ASSERT_TRUE(writer.WriteKestuFS(stored, good));
    const size_t blockCountAt = kHeaderLength + 16;
    uint32_t blockCount = 0;
    for (int i = 0; i < 4; ++i)
        blockCount = (blockCount << 8) | good[blockCountAt + i];
    const size_t nodeCountAt = blockCountAt + 4 + blockCount * 10;

    auto fromString = [](const std::string& s) {
        Bytes bytes;
        bytes.assign(reinterpret_cast<const uint8_t*>(s.data()), reinterpret_cast<const uint8_t*>(s.data()) + s.size());
        return bytes;
    };
    struct Case
    {
        const char* name;
        std::function<Bytes()> make;
        int expected;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", [&] { return Bytes(); }, -1, nullptr},
        {"unknown signature", [&] { return fromString(std::string("KestuZip\0\0\0\0\6", 13)); }, -1, nullptr},
        {"over-long signature", [&] { return fromString(std::string(5000, 'K')); }, -1, nullptr},
        // A text cut off by the end of the file is taken as far as it goes; the next number fails.
        {"version text cut off", [&] { return fromString(std::string("KestuFS\0\0\0\0\6" "5.x", 15)); }, 1, nullptr},
        {"version text over the cap",
            [&] { return fromString(std::string("KestuFS\0\0\0\0\6", 12) + std::string(300, 'x') + std::string(40, '\0')); }, -1,
            nullptr},
        {"header numbers cut off", [&] { Bytes b = good; b.resize_uninitialized(30); return b; }, 1, nullptr},
        {"block count beyond the data",
            [&] { Bytes b = good; PutUInt32(b, blockCountAt, 0xFFFFFFFFu); return b; }, 1, nullptr},
        {"node count beyond the data",
            [&] { Bytes b = good; PutUInt32(b, nodeCountAt, 0x7FFFFFFFu); return b; }, 1, nullptr},
        {"compressed information beyond the file",
            [&] {
                Bytes b = good;
                PutUInt32(b, kCompressedInfoSizeAt, 0x7FFFFFF0u);
                PutUInt32(b, kUncompressedInfoSizeAt, 0x7FFFFFF0u);
                PutUInt32(b, kFlagsAt, ArchiveFlags::DirectoryInInfo | kCompressionLz4);
                return b;
            },
            1, nullptr},
        {"uncompressed information size out of proportion",
            [&] {
                Bytes b = good;
                PutUInt32(b, kCompressedInfoSizeAt, 100);
                PutUInt32(b, kUncompressedInfoSizeAt, 0xFFFFFFFFu);
                PutUInt32(b, kFlagsAt, ArchiveFlags::DirectoryInInfo | kCompressionLzma);
                return b;
            },
            1, nullptr},
        {"information area that is not LZ4",
            [&] { Bytes b = good; PutUInt32(b, kFlagsAt, ArchiveFlags::DirectoryInInfo | kCompressionLz4); return b; }, 1, nullptr},
        {"information compressed with code 4",
            [&] { Bytes b = good; PutUInt32(b, kFlagsAt, ArchiveFlags::DirectoryInInfo | 4); return b; }, -1,
            "Decompressing this format (4) is not supported on this platform."},
        {"path over the cap",
            [&] {
                ArchiveWriter longPath;
                longPath.AddFile(std::string(1040, 'p').c_str(), "x", 1);
                Bytes b;
                EXPECT_TRUE(longPath.WriteKestuFS(stored, b));
                return b;
            },
            -1, nullptr},
        {"path at the cap",
            [&] {
                ArchiveWriter longPath;
                longPath.AddFile(std::string(1039, 'p').c_str(), "x", 1);
                Bytes b;
                EXPECT_TRUE(longPath.WriteKestuFS(stored, b));
                return b;
            },
            0, nullptr},
        {"KestuArchive header position beyond the file",
            [&] {
                Bytes b;
                EXPECT_TRUE(writer.WriteKestuArchive(stored, 5, b));
                PutUInt64(b, 13, 0xFFFFFFFFFFFF0000ull);
                return b;
            },
            1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        ConsoleCapture console;
        ArchiveDescription description;
        EXPECT_EQ(Read(bytes, description), c.expected);
        if (c.message != nullptr)
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << console.Text();
        else
            EXPECT_EQ(console.Text(), "");
    }
}

namespace
{
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}
} // namespace

TEST(ArchiveHeaders, DataFolderPackedAndReadFromDisk)
{
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kestu-archive-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::vector<uint8_t> level = MakeSampleBytes(70000, 31), image = MakeRandomBytes(5000, 32);
    mkdir((folder + "/Resources").c_str(), 0755);
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* file = fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!bytes.empty())
            fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    };
    write("level0", level);
    write("Resources/icon.png", image);
    write("globalgamemanagers.assets", std::vector<uint8_t>());
    const std::string archivePath = folder + "/data.kestu3d";
    write("data.kestu3d", std::vector<uint8_t>(10, 1)); // an older archive in the folder is not packed

    for (int32_t compression : {kCompressionNone, kCompressionLz4, kCompressionLzma})
    {
        SCOPED_TRACE(compression);
        ArchiveWriterSettings settings;
        settings.blockCompression = compression;
        settings.blockSize = 16384;
        ASSERT_TRUE(WriteFolderArchive(folder.c_str(), archivePath.c_str(), settings));
        FileAccessor file;
        ASSERT_TRUE(file.Open(archivePath.c_str(), kFileRead, 0));
        ArchiveDescription description;
        ASSERT_EQ(ReadArchiveDescription(file, 0, description), 0);
        EXPECT_EQ(uint64_t(file.GetPosition()), description.dataStart);
        file.Close();
        const std::vector<SampleFile> expected = {
            {"Resources/icon.png", image, 0},
            {"globalgamemanagers.assets", std::vector<uint8_t>(), ArchiveNodeFlags::SerializedFileNode},
            {"level0", level, ArchiveNodeFlags::SerializedFileNode},
        };
        ExpectDirectory(description.directory, expected);

        FILE* raw = fopen(archivePath.c_str(), "rb");
        ASSERT_NE(raw, nullptr);
        Bytes bytes;
        bytes.resize_uninitialized(size_t(description.header.fileSize));
        EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), raw), bytes.size());
        fclose(raw);
        std::vector<uint8_t> stream = image;
        stream.insert(stream.end(), level.begin(), level.end());
        EXPECT_EQ(DecodeStream(bytes, description), stream);
    }
    EXPECT_FALSE(WriteFolderArchive((folder + "/missing").c_str(), archivePath.c_str(), ArchiveWriterSettings()));
    nftw(folder.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

TEST(ArchiveHeaders, NumbersAndTexts)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0, 0, 0, 9, 'a', 'b', 0, 'c', 'd', 'e', 'f', 0, 'g', 'h'};
    MemoryAccessor accessor(bytes, sizeof(bytes));
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    basic_string text;
    EXPECT_TRUE(ReadArchiveUInt16(*accessor, u16));
    EXPECT_EQ(u16, 0x0102);
    EXPECT_TRUE(ReadArchiveUInt32(*accessor, u32));
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_TRUE(ReadArchiveUInt64(*accessor, u64));
    EXPECT_EQ(u64, 9u);
    EXPECT_TRUE(ReadArchiveText(*accessor, text, 2));
    EXPECT_EQ(std::string(text.c_str()), "ab");
    EXPECT_FALSE(ReadArchiveText(*accessor, text, 3)); // "cdef" is longer than 3
    EXPECT_EQ((*accessor).GetPosition(), 20);
    (*accessor).Seek(22, kFileOriginBegin);
    EXPECT_TRUE(ReadArchiveText(*accessor, text, 10)); // cut off by the end: taken as it goes
    EXPECT_EQ(std::string(text.c_str()), "gh");
    (*accessor).Seek(21, kFileOriginBegin);
    EXPECT_FALSE(ReadArchiveUInt32(*accessor, u32)); // three bytes left
}

// Every signature and version the reader takes, laid out field by field in the test (not by the
// archive writer), so that a mistake shared by reader and writer cannot pass.
TEST(ArchiveHeaders, HandLaidForms)
{
    const std::vector<HandLaidArchive> archives = HandLaidArchives();
    ASSERT_EQ(archives.back().name, "KestuWeb v3") << "the xz tool is needed (Debian package xz-utils)";
    const std::string legacy = LegacyStream();
    const uint64_t lzmaSize = archives.back().bytes.size() - archives.back().dataStart;
    const std::string stream = HandLaidStream();
    for (const HandLaidArchive& archive : archives)
    {
        SCOPED_TRACE(archive.name);
        Bytes bytes;
        bytes.assign(archive.bytes.data(), archive.bytes.data() + archive.bytes.size());
        ArchiveDescription d;
        ASSERT_EQ(Read(bytes, d, archive.archiveOffset), 0);
        EXPECT_EQ(d.dataStart, archive.dataStart);
        EXPECT_EQ(std::string(d.header.engineVersion.c_str()), "5.x.x");
        EXPECT_EQ(std::string(d.header.engineRevision.c_str()), "2017.4.40f1");
        const std::string signature = d.header.signature.c_str();
        if (archive.directoryInStream)
        {
            // "KestuWeb": one sequential LZMA block whose stream skips 8 bytes after the properties.
            ASSERT_EQ(d.blocksInfo.blocks.size(), 1u);
            EXPECT_EQ(d.blocksInfo.blocks[0].flags, uint16_t(ArchiveBlockFlags::SequentialBlock | kCompressionLzma));
            EXPECT_EQ(d.blocksInfo.blocks[0].compressedSize, lzmaSize - 8);
            EXPECT_EQ(d.blocksInfo.blocks[0].uncompressedSize, legacy.size());
            EXPECT_TRUE(d.webStreamGap);
            EXPECT_FALSE(d.directoryComplete);
            EXPECT_TRUE(d.directory.empty());
            continue;
        }
        EXPECT_TRUE(d.directoryComplete);
        const bool isLegacy = signature == "KestuRaw";
        const std::string expectedStream = isLegacy ? legacy : stream;
        EXPECT_EQ(DecodeStream(bytes, d), std::vector<uint8_t>(expectedStream.begin(), expectedStream.end()));
        ASSERT_EQ(d.directory.size(), HandLaidFiles().size());
        for (size_t i = 0; i < d.directory.size(); ++i)
        {
            const ArchiveNode& node = d.directory[i];
            const auto& file = HandLaidFiles()[i];
            EXPECT_EQ(std::string(node.path.c_str()), file.first);
            EXPECT_EQ(node.flags, file.first.find(".png") == std::string::npos ? 4u : 0u) << file.first;
            ASSERT_EQ(node.size, file.second.size());
            EXPECT_EQ(expectedStream.substr(size_t(node.offset), size_t(node.size)), file.second);
        }
        if (signature == "KestuFS")
        {
            EXPECT_EQ(d.header.fileSize, bytes.size());
            EXPECT_EQ(d.blocksInfo.blocks.size(), 2u);
            EXPECT_EQ(d.header.flags & ~uint32_t(ArchiveFlags::InfoAtEnd | ArchiveFlags::CompressionTypeMask) &
                    ~uint32_t(ArchiveFlags::WebSignatureForm),
                uint32_t(ArchiveFlags::DirectoryInInfo));
        }
        else if (isLegacy)
        {
            EXPECT_EQ(d.header.fileSize, d.header.formatVersion >= 2 ? bytes.size() - archive.archiveOffset : 0u);
            ASSERT_EQ(d.blocksInfo.blocks.size(), 1u);
            EXPECT_EQ(d.blocksInfo.blocks[0].flags, uint16_t(ArchiveBlockFlags::SequentialBlock));
        }
        else
        {
            EXPECT_EQ(signature, "KestuArchive");
            ASSERT_EQ(d.blocksInfo.blocks.size(), 2u);
            EXPECT_EQ(d.blocksInfo.blocks[0].uncompressedSize, 30u);
            EXPECT_EQ(d.blocksInfo.blocks[0].flags, 0u);
            EXPECT_EQ(d.blocksInfo.blocks[1].flags, uint16_t(kCompressionLz4));
        }
    }

    // The current form behind "KestuWeb" reads as "KestuFS"; only the stored flags say whether
    // its header is one byte longer than its fields.
    KestuFSLayout web;
    web.signature = "KestuWeb";
    for (bool webFlag : {true, false})
    {
        web.webFlag = webFlag;
        const HandLaidArchive archive = LayOutKestuFS("web", web);
        Bytes bytes;
        bytes.assign(archive.bytes.data(), archive.bytes.data() + archive.bytes.size());
        ArchiveDescription d;
        ASSERT_EQ(Read(bytes, d), 0);
        EXPECT_EQ(std::string(d.header.signature.c_str()), "KestuFS");
        EXPECT_EQ((d.header.flags & ArchiveFlags::WebSignatureForm) != 0, webFlag);
        EXPECT_EQ(ArchiveHeaderSize(d.header), webFlag ? 36 + 16 : 8 + 16 + 27);
    }

    // Versions outside what each form takes.
    KestuFSLayout version7;
    version7.version = 7;
    const HandLaidArchive refused[] = {LayOutKestuFS("KestuFS v7", version7), LayOutKestuArchive("KestuArchive v4", 4, 0),
        LayOutKestuArchive("KestuArchive v6", 6, 0)};
    for (const HandLaidArchive& archive : refused)
    {
        SCOPED_TRACE(archive.name);
        Bytes bytes;
        bytes.assign(archive.bytes.data(), archive.bytes.data() + archive.bytes.size());
        ArchiveDescription d;
        EXPECT_EQ(Read(bytes, d), -1);
    }
}

// Both legacy forms with positions stored in the file read from the archive's start, as the
// writer writes them, wherever the archive begins in its file.
TEST(ArchiveHeaders, LegacyPositionsCountFromTheArchiveStart)
{
    ArchiveWriter writer;
    const std::vector<uint8_t> first = MakeSampleBytes(5000, 41);
    writer.AddFile("level0", first.data(), first.size());
    ArchiveWriterSettings settings;
    settings.blockSize = 2048;
    for (int form = 0; form < 2; ++form)
    {
        Bytes archive;
        ASSERT_TRUE(form == 0 ? writer.WriteKestuRaw(5, 1, archive) : writer.WriteKestuArchive(settings, 5, archive));
        Bytes bytes;
        bytes.resize_initialized(300, uint8_t(0xAB));
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        ArchiveDescription atStart, behind;
        ASSERT_EQ(Read(archive, atStart), 0) << form;
        ASSERT_EQ(Read(bytes, behind, 300), 0) << form;
        EXPECT_EQ(behind.dataStart, atStart.dataStart + 300) << form;
        ASSERT_EQ(behind.directory.size(), 1u) << form;
        EXPECT_EQ(behind.directory[0].offset, atStart.directory[0].offset) << form;
        EXPECT_EQ(DecodeStream(bytes, behind), DecodeStream(archive, atStart)) << form;
    }
}
