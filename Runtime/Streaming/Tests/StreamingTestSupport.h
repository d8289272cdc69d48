// Shared pieces of the streaming tests: console capture (the file tests' one), sample data,
// archives laid out field by field, the real command-line compressors, and a file handler over
// bytes in memory that records and can hold reads.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace streamingtest
{
using filetest::ConsoleCapture;

inline uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Text-like bytes that compress well: words of a small vocabulary in a seeded order.
inline std::vector<uint8_t> MakeSampleBytes(size_t size, uint32_t seed)
{
    static const char* const words[] = {"mesh ", "texture ", "shader ", "level0 ", "sharedassets ", "\x01\x02\x03\x04 ",
        "transform ", "0123456789 ", "\n", "material "};
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    uint32_t state = seed;
    while (bytes.size() < size)
    {
        const char* word = words[NextRandom(state) % (sizeof(words) / sizeof(words[0]))];
        for (; *word != 0 && bytes.size() < size; ++word)
            bytes.push_back(uint8_t(*word));
    }
    return bytes;
}

// Bytes that do not compress.
inline std::vector<uint8_t> MakeRandomBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
        byte = uint8_t(NextRandom(state));
    return bytes;
}

// ---- archives laid out by hand ----

// Fields appended in file order: big-endian numbers, zero-ended texts, raw bytes.
struct ByteLayout
{
    std::vector<uint8_t> bytes;

    size_t Size() const { return bytes.size(); }
    ByteLayout& U8(uint8_t v) { bytes.push_back(v); return *this; }
    ByteLayout& U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
    ByteLayout& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    ByteLayout& U64(uint64_t v) { return U32(uint32_t(v >> 32)).U32(uint32_t(v)); }
    ByteLayout& Text(const std::string& text) { return Raw(text).U8(0); }
    ByteLayout& Raw(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); return *this; }
    ByteLayout& Raw(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); return *this; }
    ByteLayout& Zeros(size_t count) { bytes.insert(bytes.end(), count, 0); return *this; }
    void PutU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }
    void PutU64(size_t at, uint64_t v)
    {
        PutU32(at, uint32_t(v >> 32));
        PutU32(at + 4, uint32_t(v));
    }
};

// An LZ4 block of one sequence of literals only: the token, the length's extra bytes, the bytes.
inline std::vector<uint8_t> Lz4LiteralBlock(const std::string& bytes)
{
    std::vector<uint8_t> out;
    const size_t length = bytes.size();
    out.push_back(uint8_t((length < 15 ? length : 15) << 4));
    if (length >= 15)
    {
        size_t rest = length - 15;
        for (; rest >= 255; rest -= 255)
            out.push_back(255);
        out.push_back(uint8_t(rest));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The files every hand-laid archive holds, in stream order.
inline const std::vector<std::pair<std::string, std::string>>& HandLaidFiles()
{
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"level0", "scene file: level zero, one camera"},
        {"sharedassets0.assets", std::string("shared assets \x00\x01\x02 of level zero", 31)},
        {"Resources/icon.png", std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16)},
    };
    return files;
}

inline std::string HandLaidStream()
{
    std::string stream;
    for (const auto& file : HandLaidFiles())
        stream += file.second;
    return stream;
}

// The node records shared by "KestuFS" and "KestuArchive": offset, size, flags, path.
inline void LayOutNodes(ByteLayout& out)
{
    out.U32(uint32_t(HandLaidFiles().size())); // node count
    uint64_t offset = 0;
    for (const auto& file : HandLaidFiles())
    {
        const uint32_t flags = file.first.find(".png") == std::string::npos ? 0x4 : 0x0; // SerializedFileNode
        out.U64(offset).U64(file.second.size()).U32(flags).Text(file.first);
        offset += file.second.size();
    }
}

// The legacy stream: entry count, then per entry name, offset and size (counted from the stream's
// start), then the files.
inline std::string LegacyStream()
{
    ByteLayout directory;
    size_t directorySize = 4;
    for (const auto& file : HandLaidFiles())
        directorySize += file.first.size() + 1 + 8;
    directory.U32(uint32_t(HandLaidFiles().size()));
    size_t offset = directorySize;
    for (const auto& file : HandLaidFiles())
    {
        directory.Text(file.first).U32(uint32_t(offset)).U32(uint32_t(file.second.size()));
        offset += file.second.size();
    }
    return std::string(directory.bytes.begin(), directory.bytes.end()) + HandLaidStream();
}

struct HandLaidArchive
{
    std::string name;
    std::vector<uint8_t> bytes;
    uint64_t archiveOffset;  // where the archive begins in bytes
    uint64_t dataStart;      // expected file position of the data area
    bool directoryInStream;  // "KestuWeb": the directory is known once the stream is read
};

// "KestuFS" (or the current form behind "KestuWeb"): header, information area (stored, or an LZ4
// block whose 16 zero hash bytes are one literal and a match), data in two blocks (stored, or
// LZ4 blocks of literals only).
struct KestuFSLayout
{
    const char* signature = "KestuFS";
    uint32_t version = 6;
    bool webFlag = false; // WebSignatureForm stored in the flags
    bool infoAtEnd = false;
    bool lz4Info = false;
    bool lz4Blocks = false;
};

inline HandLaidArchive LayOutKestuFS(const char* name, const KestuFSLayout& form)
{
    const std::string stream = HandLaidStream();
    const std::string first = stream.substr(0, 20), second = stream.substr(20);
    std::vector<uint8_t> block0(first.begin(), first.end()), block1(second.begin(), second.end());
    if (form.lz4Blocks)
    {
        block0 = Lz4LiteralBlock(first);
        block1 = Lz4LiteralBlock(second);
    }
    ByteLayout info;
    info.Zeros(16)                                                                           // data hash
        .U32(2)                                                                              // block count
        .U32(uint32_t(first.size())).U32(uint32_t(block0.size())).U16(form.lz4Blocks ? 2 : 0) // block 0
        .U32(uint32_t(second.size())).U32(uint32_t(block1.size())).U16(form.lz4Blocks ? 2 : 0);
    LayOutNodes(info);

    std::vector<uint8_t> storedInfo = info.bytes;
    if (form.lz4Info)
    {
        // Sequence 1: one literal zero, then a match 1 back of 15 bytes (token 1 << 4 | 15 - 4).
        // Sequence 2: the rest as literals.
        storedInfo = {0x1B, 0x00, 0x01, 0x00};
        const std::vector<uint8_t> rest = Lz4LiteralBlock(std::string(info.bytes.begin() + 16, info.bytes.end()));
        storedInfo.insert(storedInfo.end(), rest.begin(), rest.end());
    }

    ByteLayout out;
    out.Text(form.signature).U32(form.version).Text("5.x.x").Text("2017.4.40f1");
    const size_t fileSizeAt = out.Size();
    uint32_t flags = 0x40; // DirectoryInInfo
    if (form.lz4Info)
        flags |= 2;
    if (form.infoAtEnd)
        flags |= 0x80;
    if (form.webFlag)
        flags |= 0x100;
    out.U64(0).U32(uint32_t(storedInfo.size())).U32(uint32_t(info.Size())).U32(flags);
    // Header length: 36 plus the texts with the web flag (one byte beyond the fields), else the
    // signature's length plus the texts plus 27.
    const size_t texts = 5 + 11;
    const size_t headerLength = form.webFlag ? 36 + texts : std::strlen(form.signature) + texts + 27;
    out.Zeros(headerLength - out.Size());
    if (!form.infoAtEnd)
        out.Raw(storedInfo);
    const uint64_t dataStart = out.Size();
    out.Raw(block0).Raw(block1);
    if (form.infoAtEnd)
        out.Raw(storedInfo);
    out.PutU64(fileSizeAt, out.Size());
    return {name, out.bytes, 0, dataStart, false};
}

// The "KestuRaw"/"KestuWeb" header of that version, one level record for a data block at
// dataOffset; the sizes are patched when the data is known. Answers the level record's position.
inline size_t LayOutLegacyHeader(ByteLayout& out, const char* signature, uint32_t version)
{
    out.Text(signature).U32(version).Text("5.x.x").Text("2017.4.40f1");
    if (version >= 4)
        out.Zeros(16).U32(0x12345678); // ignored
    out.U32(0)                        // ignored
        .U32(0)                       // data offset H, patched
        .U32(1)                       // count, not above the level count
        .U32(1);                      // level count K
    const size_t level = out.Size();
    out.U32(0).U32(0); // compressed, uncompressed size of the one level
    if (version >= 2)
        out.U32(0); // file size, patched
    if (version >= 3)
        out.U32(0); // ignored
    return level;
}

// "KestuRaw" at archiveOffset behind filler bytes: the legacy stream stored as is at H.
inline HandLaidArchive LayOutKestuRaw(const char* name, uint32_t version, size_t archiveOffset)
{
    const std::string stream = LegacyStream();
    ByteLayout out;
    out.Raw(std::string(archiveOffset, 'x'));
    const size_t level = LayOutLegacyHeader(out, "KestuRaw", version);
    const size_t dataOffset = out.Size() - archiveOffset;
    out.Raw(stream);
    out.PutU32(level - 12, uint32_t(dataOffset));
    out.PutU32(level, uint32_t(stream.size()));
    out.PutU32(level + 4, uint32_t(stream.size()));
    if (version >= 2)
        out.PutU32(level + 8, uint32_t(out.Size() - archiveOffset));
    return {name, out.bytes, archiveOffset, archiveOffset + dataOffset, false};
}

// "KestuWeb" (a version other than 6): the legacy stream as the stand-alone LZMA layout (5 property
// bytes, the 8-byte size, the data), as the xz tool writes it in its "lzma" format.
inline HandLaidArchive LayOutKestuWeb(const char* name, uint32_t version, const std::vector<uint8_t>& lzmaStream)
{
    const std::string stream = LegacyStream();
    ByteLayout out;
    const size_t level = LayOutLegacyHeader(out, "KestuWeb", version);
    const size_t dataOffset = out.Size();
    out.Raw(lzmaStream);
    out.PutU32(level - 12, uint32_t(dataOffset));
    out.PutU32(level, uint32_t(lzmaStream.size()));
    out.PutU32(level + 4, uint32_t(stream.size()));
    if (version >= 2)
        out.PutU32(level + 8, uint32_t(out.Size()));
    return {name, out.bytes, 0, dataOffset, true};
}

// "KestuArchive" at archiveOffset: the header at P, the tables at P + R, the data at D, all
// counted from the archive's start; the stream in two blocks, the second an LZ4 block of literals.
inline HandLaidArchive LayOutKestuArchive(const char* name, uint32_t version, size_t archiveOffset)
{
    const std::string stream = HandLaidStream();
    const std::string first = stream.substr(0, 30), second = stream.substr(30);
    const std::vector<uint8_t> block1 = Lz4LiteralBlock(second);
    ByteLayout out;
    out.Raw(std::string(archiveOffset, 'x'));
    out.Text("KestuArchive");
    const size_t positionAt = out.Size();
    out.U64(0);            // header position P, patched
    out.Raw("padding!");   // the header need not follow directly
    const size_t header = out.Size();
    out.U32(version).Text("5.x.x").Text("2017.4.40f1").Zeros(16).U32(0).U32(0);
    const size_t tableOffsetAt = out.Size();
    out.U32(0); // table offset R, patched
    const size_t tables = out.Size();
    const size_t dataOffsetAt = out.Size();
    out.U32(0); // data offset D, patched
    LayOutNodes(out);
    out.U32(2);                                                                    // block count
    out.U64(1000).U64(1000 + first.size()).U64(1000 + stream.size());              // uncompressed offsets
    out.U64(7).U32(0).U32(0);                                                      // block 0: stored
    out.U64(7 + first.size()).U32(2).U32(0);                                       // block 1: LZ4
    out.U64(7 + first.size() + block1.size()).U32(9).U32(1);                       // end (type, bit unused)
    const size_t data = out.Size();
    out.Raw(first).Raw(block1);
    out.PutU64(positionAt, header - archiveOffset);
    out.PutU32(tableOffsetAt, uint32_t(tables - header));
    out.PutU32(dataOffsetAt, uint32_t(data - archiveOffset));
    return {name, out.bytes, archiveOffset, data, false};
}

std::vector<uint8_t> XzLzmaAlone(const std::vector<uint8_t>& input);

// One archive of every signature and version the reader takes ("KestuWeb" v3 last; it is left
// out when the xz tool is missing).
inline std::vector<HandLaidArchive> HandLaidArchives()
{
    std::vector<HandLaidArchive> archives;
    for (uint32_t version = 0; version <= 6; ++version)
    {
        KestuFSLayout form;
        form.version = version;
        archives.push_back(LayOutKestuFS(("KestuFS v" + std::to_string(version)).c_str(), form));
    }
    KestuFSLayout atEnd;
    atEnd.infoAtEnd = true;
    archives.push_back(LayOutKestuFS("KestuFS information at the end", atEnd));
    KestuFSLayout lz4;
    lz4.lz4Info = true;
    lz4.lz4Blocks = true;
    archives.push_back(LayOutKestuFS("KestuFS LZ4 information and blocks", lz4));
    KestuFSLayout web;
    web.signature = "KestuWeb";
    web.webFlag = true;
    archives.push_back(LayOutKestuFS("KestuWeb v6 with the web flag", web));
    web.webFlag = false;
    archives.push_back(LayOutKestuFS("KestuWeb v6 without the web flag", web));
    for (uint32_t version : {1u, 2u, 3u, 5u})
        archives.push_back(LayOutKestuRaw(("KestuRaw v" + std::to_string(version)).c_str(), version, 0));
    archives.push_back(LayOutKestuRaw("KestuRaw v5 behind other bytes", 5, 37));
    archives.push_back(LayOutKestuArchive("KestuArchive v5", 5, 0));
    archives.push_back(LayOutKestuArchive("KestuArchive v5 behind other bytes", 5, 53));
    const std::string legacy = LegacyStream();
    const std::vector<uint8_t> lzma = XzLzmaAlone(std::vector<uint8_t>(legacy.begin(), legacy.end()));
    if (lzma.size() > 13)
        archives.push_back(LayOutKestuWeb("KestuWeb v3", 3, lzma));
    return archives;
}

// ---- the command-line compressors ----

// Runs command with input on its standard input; its standard output, or "" when it failed.
inline std::vector<uint8_t> RunTool(const std::string& command, const std::vector<uint8_t>& input)
{
    filetest::TemporaryDirectory folder;
    const std::string in = folder / "in", out = folder / "out";
    FILE* file = fopen(in.c_str(), "wb");
    if (file == nullptr)
        return {};
    fwrite(input.data(), 1, input.size(), file);
    fclose(file);
    if (system((command + " < '" + in + "' > '" + out + "' 2>/dev/null").c_str()) != 0)
        return {};
    const std::string text = filetest::ReadWholeFile(out);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// xz's "lzma" format: 5 property bytes, 8 bytes of size (unknown: all ones), the data with its end
// marker.
inline std::vector<uint8_t> XzLzmaAlone(const std::vector<uint8_t>& input)
{
    return RunTool("xz --format=lzma -6 -c", input);
}

// The first block of a frame written by the lz4 tool: behind the frame header (magic, flags,
// block descriptor, optional content size and dictionary id, header checksum), a little-endian
// size whose top bit marks a block stored uncompressed.
inline std::vector<uint8_t> Lz4ToolBlock(const std::vector<uint8_t>& input, bool* storedUncompressed)
{
    const std::vector<uint8_t> frame = RunTool("lz4 -q -c -B4 --no-frame-crc", input);
    if (frame.size() < 11)
        return {};
    const uint8_t flags = frame[4];
    size_t at = 6 + ((flags & 0x08) ? 8 : 0) + ((flags & 0x01) ? 4 : 0) + 1;
    if (at + 4 > frame.size())
        return {};
    const uint32_t size = uint32_t(frame[at]) | (uint32_t(frame[at + 1]) << 8) | (uint32_t(frame[at + 2]) << 16) |
        (uint32_t(frame[at + 3]) << 24);
    at += 4;
    *storedUncompressed = (size & 0x80000000u) != 0;
    const size_t length = size & 0x7FFFFFFFu;
    if (at + length > frame.size())
        return {};
    return std::vector<uint8_t>(frame.begin() + at, frame.begin() + at + length);
}

// ---- a file handler over bytes in memory ----

// Serves files under "memtest:/" from byte vectors, counts openings and logs every positioned
// read; a hook runs before each read (outside any lock of its own) so that tests can hold one.
class MemoryTestHandler : public FileSystemHandler
{
public:
    static constexpr const char* kPrefix = "memtest:/";

    void AddFile(const std::string& path, std::vector<uint8_t> bytes) { m_Files[path] = std::move(bytes); }

    std::function<void(uint64_t position, uint64_t size)> beforeRead;
    std::atomic<int> opens{0};
    std::atomic<bool> refuseOpens{false};

    // Reads that began at position.
    int ReadsAt(uint64_t position)
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        int count = 0;
        for (const auto& read : m_Reads)
            count += read.first == position ? 1 : 0;
        return count;
    }
    int ReadCount()
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        return int(m_Reads.size());
    }
    void ClearReads()
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        m_Reads.clear();
    }

    bool Open(FileEntryData& entry, FilePermission mode, uint32_t) override
    {
        auto found = m_Files.find(entry.GetPath());
        if (mode != kFileRead || found == m_Files.end() || refuseOpens.load())
            return false;
        ++opens;
        entry.SetHandle(new OpenFile{&found->second, 0});
        return true;
    }
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* actual) override
    {
        *actual = 0;
        OpenFile* file = static_cast<OpenFile*>(entry.GetHandle());
        if (file == nullptr)
            return false;
        const std::vector<uint8_t>* bytes = file->bytes;
        {
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_Reads.emplace_back(position, size);
        }
        if (beforeRead)
            beforeRead(position, size);
        if (position < bytes->size())
        {
            *actual = std::min<uint64_t>(size, bytes->size() - position);
            std::memcpy(buffer, bytes->data() + position, size_t(*actual));
        }
        file->position = position + *actual;
        return true;
    }
    bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetHandle());
        if (file == nullptr || origin != kFileOriginBegin || offset < 0)
            return false;
        file->position = uint64_t(offset);
        return true;
    }
    int64_t GetPosition(FileEntryData& entry) override
    {
        OpenFile* file = static_cast<OpenFile*>(entry.GetHandle());
        return file != nullptr ? int64_t(file->position) : 0;
    }
    bool Close(FileEntryData& entry) override
    {
        delete static_cast<OpenFile*>(entry.GetHandle());
        entry.SetHandle(nullptr);
        return true;
    }
    uint64_t GetLength(FileEntryData& entry) override
    {
        auto found = m_Files.find(entry.GetPath());
        return found == m_Files.end() ? 0 : found->second.size();
    }
    bool HandlesPath(const char* path) const override { return std::strncmp(path, kPrefix, std::strlen(kPrefix)) == 0; }
    bool IsAbsolute(const char* path) const override { return HandlesPath(path); }
    const char* GetName() const override { return "MemoryTest"; }
    bool Exists(FileEntryData& entry) override { return m_Files.count(entry.GetPath()) != 0; }
    bool GetFileLocation(FileEntryData& entry, basic_string& path, uint64_t& offset, uint64_t& size) override
    {
        if (!Exists(entry))
            return false;
        path.assign(entry.GetPath());
        offset = 0;
        size = GetLength(entry);
        return true;
    }

private:
    struct OpenFile
    {
        const std::vector<uint8_t>* bytes;
        uint64_t position;
    };

    std::map<std::string, std::vector<uint8_t>> m_Files;
    std::mutex m_LogMutex;
    std::vector<std::pair<uint64_t, uint64_t>> m_Reads;
};

// Mounts a MemoryTestHandler into the global file system for a scope.
class MountedMemoryTestHandler
{
public:
    MountedMemoryTestHandler() { GetFileSystem().MountHandler(&handler); }
    ~MountedMemoryTestHandler() { GetFileSystem().UnmountHandler(&handler); }
    MemoryTestHandler handler;
};
} // namespace streamingtest
