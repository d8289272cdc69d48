#include "Runtime/Streaming/ArchiveFormat.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Streaming/Decompressor.h"

const char* const kArchiveSignatureFS = "KestuFS";
const char* const kArchiveSignatureRaw = "KestuRaw";
const char* const kArchiveSignatureWeb = "KestuWeb";
const char* const kArchiveSignatureArchive = "KestuArchive";

ArchiveHeader::ArchiveHeader()
    : signatureLength(0)
    , formatVersion(0)
    , fileSize(0)
    , compressedInfoSize(0)
    , uncompressedInfoSize(0)
    , flags(0)
{
}

ArchiveBlocksInfo::ArchiveBlocksInfo()
{
    std::memset(hash, 0, sizeof(hash));
}

namespace
{
// Smallest records, used to refuse counts that the remaining bytes cannot hold before anything
// is sized to them: a block record; a node whose path is cut off by the end of the data; a
// legacy entry (a zero byte and two numbers).
constexpr uint64_t kBlockRecordSize = 10;
constexpr uint64_t kMinNodeRecordSize = 20;
constexpr uint64_t kMinLegacyEntrySize = 9;
constexpr uint64_t kKestuArchiveBlockRecordSize = 8 + 16; // uncompressed offset; compressed offset, type, bit

// Reads through an accessor with a small buffer, keeping its own position; Sync puts the
// accessor where the reading stopped.
class ArchiveCursor
{
public:
    explicit ArchiveCursor(FileAccessor& accessor)
        : m_Accessor(accessor)
        , m_BufferStart(0)
        , m_BufferSize(0)
    {
        const int64_t position = accessor.GetPosition();
        m_Position = position > 0 ? uint64_t(position) : 0;
        m_Length = accessor.GetFileLength();
    }

    uint64_t GetPosition() const { return m_Position; }
    uint64_t GetLength() const { return m_Length; }
    void SetPosition(uint64_t position) { m_Position = position; }
    uint64_t Remaining() const { return m_Length > m_Position ? m_Length - m_Position : 0; }
    bool Holds(uint64_t count, uint64_t recordSize) const { return count <= Remaining() / recordSize; }

    bool Sync() { return m_Position <= uint64_t(INT64_MAX) && m_Accessor.Seek(int64_t(m_Position), kFileOriginBegin); }

    // Copies up to size bytes; the count copied.
    size_t ReadSome(void* destination, size_t size)
    {
        uint8_t* out = static_cast<uint8_t*>(destination);
        size_t copied = 0;
        while (copied < size)
        {
            const bool buffered = m_Position >= m_BufferStart && m_Position < m_BufferStart + m_BufferSize;
            if (!buffered && size - copied >= sizeof(m_Buffer))
            {
                // Large reads (a compressed information area) go straight to the destination.
                uint64_t actual = 0;
                if (!m_Accessor.ReadAt(m_Position, size - copied, out + copied, &actual) || actual == 0)
                    break;
                if (actual > size - copied)
                    actual = size - copied;
                copied += size_t(actual);
                m_Position += actual;
                continue;
            }
            if (!Fill())
                break;
            const size_t offset = size_t(m_Position - m_BufferStart);
            size_t count = m_BufferSize - offset;
            if (count > size - copied)
                count = size - copied;
            std::memcpy(out + copied, m_Buffer + offset, count);
            copied += count;
            m_Position += count;
        }
        return copied;
    }

    bool Read(void* destination, size_t size) { return ReadSome(destination, size) == size; }

    bool Skip(uint64_t size)
    {
        if (size > Remaining())
            return false;
        m_Position += size;
        return true;
    }

    bool ReadUInt16(uint16_t& value)
    {
        uint8_t bytes[2];
        if (!Read(bytes, sizeof(bytes)))
            return false;
        value = uint16_t((bytes[0] << 8) | bytes[1]);
        return true;
    }

    bool ReadUInt32(uint32_t& value)
    {
        uint8_t bytes[4];
        if (!Read(bytes, sizeof(bytes)))
            return false;
        value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
        return true;
    }

    bool ReadUInt64(uint64_t& value)
    {
        uint32_t high, low;
        if (!ReadUInt32(high) || !ReadUInt32(low))
            return false;
        value = (uint64_t(high) << 32) | low;
        return true;
    }

    // A zero-ended text; the end of the data ends it too. False when more than maxLength bytes
    // come before the zero byte.
    bool ReadText(basic_string& text, size_t maxLength)
    {
        text.resize(0);
        while (Fill())
        {
            const size_t offset = size_t(m_Position - m_BufferStart);
            const uint8_t* start = m_Buffer + offset;
            const size_t available = m_BufferSize - offset;
            const void* zero = std::memchr(start, 0, available);
            const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - start) : available;
            if (text.size() + length > maxLength)
            {
                m_Position += maxLength - text.size();
                return false;
            }
            text.append(reinterpret_cast<const char*>(start), length);
            m_Position += length;
            if (zero != nullptr)
            {
                m_Position += 1;
                return true;
            }
        }
        return true;
    }

private:
    // Makes the buffer hold the byte at the position; false at the end of the data.
    bool Fill()
    {
        if (m_Position >= m_BufferStart && m_Position < m_BufferStart + m_BufferSize)
            return true;
        m_BufferStart = m_Position;
        m_BufferSize = 0;
        uint64_t actual = 0;
        if (!m_Accessor.ReadAt(m_Position, sizeof(m_Buffer), m_Buffer, &actual) || actual == 0)
            return false;
        m_BufferSize = size_t(actual > sizeof(m_Buffer) ? sizeof(m_Buffer) : actual);
        return true;
    }

    FileAccessor& m_Accessor;
    uint64_t m_Position;
    uint64_t m_Length;
    uint64_t m_BufferStart;
    size_t m_BufferSize;
    uint8_t m_Buffer[4096];
};

// Runs a structure reader on a cursor over the accessor and leaves the accessor behind what was
// read.
template<typename TReader>
int WithCursor(FileAccessor& accessor, TReader reader)
{
    ArchiveCursor cursor(accessor);
    const int result = reader(cursor);
    if (!cursor.Sync() && result == 0)
        return 1;
    return result;
}

int ReadSignature(ArchiveCursor& cursor, ArchiveHeader& header)
{
    if (!cursor.ReadText(header.signature, kArchiveMaxSignatureLength))
        return -1;
    header.signatureLength = uint32_t(header.signature.size());
    if (header.signature == kArchiveSignatureFS)
        return 0;
    if (header.signature == kArchiveSignatureArchive || header.signature == kArchiveSignatureRaw)
    {
        header.flags = (header.flags & ~0x7Fu) | ArchiveFlags::DirectoryInInfo;
        return 0;
    }
    if (header.signature == kArchiveSignatureWeb)
    {
        // Format version 6 behind this signature is the current form.
        const uint64_t position = cursor.GetPosition();
        uint32_t version = 0;
        if (cursor.ReadUInt32(version) && version == 6)
        {
            header.signature = kArchiveSignatureFS;
            header.flags |= ArchiveFlags::WebSignatureForm;
        }
        cursor.SetPosition(position);
        header.flags &= ~0x7Fu;
        return 0;
    }
    return -1;
}

int ReadHeader(ArchiveCursor& cursor, ArchiveHeader& header)
{
    if (!cursor.ReadUInt32(header.formatVersion))
        return 1;
    if (header.formatVersion > kArchiveMaxFormatVersion)
        return -1;
    if (!cursor.ReadText(header.engineVersion, kArchiveMaxVersionLength) ||
        !cursor.ReadText(header.engineRevision, kArchiveMaxVersionLength))
        return -1;
    if (!cursor.ReadUInt64(header.fileSize) || !cursor.ReadUInt32(header.compressedInfoSize) ||
        !cursor.ReadUInt32(header.uncompressedInfoSize))
        return 1;
    if (header.compressedInfoSize > header.uncompressedInfoSize)
        return -1;
    // The stored word replaces the whole flags, the web-signature mark included.
    if (!cursor.ReadUInt32(header.flags))
        return 1;
    return 0;
}

int ReadBlocksInfo(ArchiveCursor& cursor, ArchiveBlocksInfo& info)
{
    info.blocks.clear();
    uint32_t count = 0;
    if (!cursor.Read(info.hash, sizeof(info.hash)) || !cursor.ReadUInt32(count))
        return 1;
    if (!cursor.Holds(count, kBlockRecordSize))
        return 1;
    info.blocks.resize_uninitialized(count, true);
    for (ArchiveBlock& block : info.blocks)
    {
        if (!cursor.ReadUInt32(block.uncompressedSize) || !cursor.ReadUInt32(block.compressedSize) ||
            !cursor.ReadUInt16(block.flags))
            return 1;
    }
    return 0;
}

// The node records shared by "KestuFS" and "KestuArchive".
int ReadNodes(ArchiveCursor& cursor, ArchiveDirectory& directory)
{
    directory.clear();
    uint32_t count = 0;
    if (!cursor.ReadUInt32(count))
        return 1;
    if (!cursor.Holds(count, kMinNodeRecordSize))
        return 1;
    directory.resize_uninitialized(count, true);
    for (ArchiveNode& node : directory)
    {
        if (!cursor.ReadUInt64(node.offset) || !cursor.ReadUInt64(node.size) || !cursor.ReadUInt32(node.flags))
            return 1;
        if (!cursor.ReadText(node.path, kArchiveMaxPathLength))
            return -1;
    }
    return 0;
}

int ReadLegacyDirectory(ArchiveCursor& cursor, ArchiveDirectory& directory)
{
    directory.clear();
    uint32_t count = 0;
    if (!cursor.ReadUInt32(count))
        return 1;
    if (!cursor.Holds(count, kMinLegacyEntrySize))
        return 1;
    directory.resize_uninitialized(count, true);
    for (ArchiveNode& node : directory)
    {
        uint32_t offset = 0, size = 0;
        if (!cursor.ReadText(node.path, kArchiveMaxPathLength))
            return -1;
        if (!cursor.ReadUInt32(offset) || !cursor.ReadUInt32(size))
            return 1;
        node.offset = offset;
        node.size = size;
        node.flags = IsLegacySerializedFileName(node.path.c_str()) ? uint32_t(ArchiveNodeFlags::SerializedFileNode) : 0u;
    }
    return 0;
}

int ReadRawHeader(ArchiveCursor& cursor, ArchiveHeader& header, ArchiveBlocksInfo& info)
{
    info.blocks.clear();
    uint32_t version = 0;
    if (!cursor.ReadUInt32(version))
        return 1;
    header.formatVersion = version;
    if (!cursor.ReadText(header.engineVersion, kArchiveMaxVersionLength) ||
        !cursor.ReadText(header.engineRevision, kArchiveMaxVersionLength))
        return -1;
    uint32_t ignored = 0;
    if (version >= 4 && (!cursor.Skip(16) || !cursor.ReadUInt32(ignored)))
        return 1;
    uint32_t dataOffset = 0, count = 0, levelCount = 0;
    if (!cursor.ReadUInt32(ignored) || !cursor.ReadUInt32(dataOffset) || !cursor.ReadUInt32(count) ||
        !cursor.ReadUInt32(levelCount))
        return 1;
    if (count > levelCount)
        return -1;
    if (!cursor.Holds(levelCount, 8))
        return 1;
    uint32_t compressedSize = 0, uncompressedSize = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        if (!cursor.ReadUInt32(compressedSize) || !cursor.ReadUInt32(uncompressedSize))
            return 1;
    }
    uint32_t fileSize = 0;
    if (version >= 2 && !cursor.ReadUInt32(fileSize))
        return 1;
    if (version >= 3 && !cursor.ReadUInt32(ignored))
        return 1;

    header.fileSize = fileSize;
    header.compressedInfoSize = dataOffset;
    header.uncompressedInfoSize = dataOffset;
    header.flags = 0;
    const bool web = header.signature == kArchiveSignatureWeb;
    ArchiveBlock block;
    block.uncompressedSize = uncompressedSize;
    block.compressedSize = compressedSize;
    block.flags = uint16_t(uint32_t(ArchiveBlockFlags::SequentialBlock) | uint32_t(web ? kCompressionLzma : kCompressionNone));
    info.blocks.push_back(block);
    return 0;
}

// Positions stored in these forms count from archiveOffset, the file position of the signature.
int ReadKestuArchive(ArchiveCursor& cursor, uint64_t archiveOffset, ArchiveHeader& header, ArchiveBlocksInfo& info,
    ArchiveDirectory& directory)
{
    if (header.signature == kArchiveSignatureRaw)
    {
        const int result = ReadRawHeader(cursor, header, info);
        if (result != 0)
            return result;
        cursor.SetPosition(archiveOffset + header.compressedInfoSize);
        return ReadLegacyDirectory(cursor, directory);
    }
    if (header.signature != kArchiveSignatureArchive)
        return -1;

    uint64_t headerPosition = 0;
    if (!cursor.ReadUInt64(headerPosition))
        return 1;
    if (archiveOffset > cursor.GetLength() || headerPosition > cursor.GetLength() - archiveOffset)
        return 1;
    headerPosition += archiveOffset;
    cursor.SetPosition(headerPosition);
    if (!cursor.ReadUInt32(header.formatVersion))
        return 1;
    if (header.formatVersion != kKestuArchiveFormatVersion)
        return -1;
    if (!cursor.ReadText(header.engineVersion, kArchiveMaxVersionLength) ||
        !cursor.ReadText(header.engineRevision, kArchiveMaxVersionLength))
        return -1;
    uint32_t ignored = 0, tableOffset = 0;
    if (!cursor.Skip(16) || !cursor.ReadUInt32(ignored) || !cursor.ReadUInt32(ignored) || !cursor.ReadUInt32(tableOffset))
        return 1;
    if (headerPosition > cursor.GetLength() || tableOffset > cursor.GetLength() - headerPosition)
        return 1;
    cursor.SetPosition(headerPosition + tableOffset);

    uint32_t dataOffset = 0;
    if (!cursor.ReadUInt32(dataOffset))
        return 1;
    const int nodes = ReadNodes(cursor, directory);
    if (nodes != 0)
        return nodes;

    info.blocks.clear();
    uint32_t blockCount = 0;
    if (!cursor.ReadUInt32(blockCount))
        return 1;
    if (blockCount > 0)
    {
        const uint64_t records = uint64_t(blockCount) + 1;
        if (!cursor.Holds(records, kKestuArchiveBlockRecordSize))
            return 1;
        info.blocks.resize_uninitialized(blockCount, true);
        uint64_t previous = 0;
        for (uint64_t i = 0; i < records; ++i)
        {
            uint64_t offset = 0;
            if (!cursor.ReadUInt64(offset))
                return 1;
            if (i > 0)
                info.blocks[size_t(i - 1)].uncompressedSize = uint32_t(offset - previous);
            previous = offset;
        }
        for (uint64_t i = 0; i < records; ++i)
        {
            uint64_t offset = 0;
            uint32_t type = 0, sequential = 0;
            if (!cursor.ReadUInt64(offset) || !cursor.ReadUInt32(type) || !cursor.ReadUInt32(sequential))
                return 1;
            if (i > 0)
                info.blocks[size_t(i - 1)].compressedSize = uint32_t(offset - previous);
            if (i < blockCount)
                info.blocks[size_t(i)].flags = uint16_t((type & ArchiveBlockFlags::CompressionTypeMask) |
                    ((sequential & 1) != 0 ? ArchiveBlockFlags::SequentialBlock : 0));
            previous = offset;
        }
    }
    header.compressedInfoSize = dataOffset;
    header.uncompressedInfoSize = dataOffset;
    header.flags = ArchiveFlags::DirectoryInInfo;
    return 0;
}

int ReadBlocksAndDirectory(ArchiveCursor& cursor, const ArchiveHeader& header, ArchiveDescription& description)
{
    const int blocks = ReadBlocksInfo(cursor, description.blocksInfo);
    if (blocks != 0)
        return blocks;
    description.directory.clear();
    if ((header.flags & ArchiveFlags::DirectoryInInfo) != 0)
        return ReadNodes(cursor, description.directory);
    return 0;
}

// Decodes a compressed information area and reads the blocks and directory from the decoded
// bytes, through a memory file over them.
int ReadCompressedInfo(ArchiveCursor& cursor, const ArchiveHeader& header, ArchiveDescription& description)
{
    const int32_t compressionType = int32_t(header.flags & ArchiveFlags::CompressionTypeMask);
    IDecompressor* decompressor = CreateDecompressor(compressionType, MemLabelIdentifier::TempAlloc);
    if (decompressor == nullptr)
        return -1;
    int result = 1;
    const uint64_t compressedSize = header.compressedInfoSize;
    const uint64_t uncompressedSize = header.uncompressedInfoSize;
    // Both buffers are sized from what the file really holds before anything is allocated.
    if (compressedSize <= cursor.Remaining() && uncompressedSize <= MaxArchiveDecodedSize(compressionType, compressedSize) &&
        uncompressedSize <= kArchiveMaxInfoSize)
    {
        dynamic_array<uint8_t> compressed(MemLabelIdentifier::TempAlloc);
        dynamic_array<uint8_t> decoded(MemLabelIdentifier::TempAlloc);
        compressed.resize_uninitialized(size_t(compressedSize), true);
        decoded.resize_uninitialized(size_t(uncompressedSize), true);
        size_t sourceSize = size_t(compressedSize);
        size_t decodedSize = size_t(uncompressedSize);
        if (cursor.Read(compressed.data(), sourceSize) &&
            decompressor->DecompressMemory(compressed.data(), sourceSize, decoded.data(), decodedSize) &&
            decodedSize == uncompressedSize)
        {
            FileAccessor accessor;
            if (OpenMemoryFileForReading(accessor, decoded.data(), decodedSize, MemLabelIdentifier::TempAlloc))
            {
                ArchiveCursor infoCursor(accessor);
                result = ReadBlocksAndDirectory(infoCursor, header, description);
            }
            accessor.Close();
        }
    }
    KESTU_DELETE(decompressor, MemLabelIdentifier::TempAlloc);
    return result;
}

int ReadDescription(ArchiveCursor& cursor, uint64_t archiveOffset, ArchiveDescription& description)
{
    ArchiveHeader& header = description.header;
    header = ArchiveHeader();
    description.blocksInfo.blocks.clear();
    description.directory.clear();
    description.dataStart = 0;
    description.directoryComplete = false;
    description.webStreamGap = false;

    cursor.SetPosition(archiveOffset);
    if (ReadSignature(cursor, header) != 0)
        return -1;

    if (header.signature == kArchiveSignatureArchive || header.signature == kArchiveSignatureRaw)
    {
        const int result = ReadKestuArchive(cursor, archiveOffset, header, description.blocksInfo, description.directory);
        if (result != 0)
            return result;
        description.directoryComplete = true;
    }
    else if (header.signature == kArchiveSignatureWeb)
    {
        const int result = ReadRawHeader(cursor, header, description.blocksInfo);
        if (result != 0)
            return result;
    }
    else
    {
        const int headerResult = ReadHeader(cursor, header);
        if (headerResult != 0)
            return headerResult;
        const int64_t infoPosition = ArchiveHeaderSize(header);
        if (infoPosition < 0)
            return -1;
        cursor.SetPosition(archiveOffset + uint64_t(infoPosition));
        const int result = (header.flags & ArchiveFlags::CompressionTypeMask) == kCompressionNone
            ? ReadBlocksAndDirectory(cursor, header, description)
            : ReadCompressedInfo(cursor, header, description);
        if (result != 0)
            return result;
        description.directoryComplete = true;
    }

    description.dataStart = archiveOffset + ArchiveDataOffset(header);
    cursor.SetPosition(description.dataStart);

    // The 8 bytes after the LZMA properties of a "KestuWeb" stream are not given to the decoder.
    if (header.signature == kArchiveSignatureWeb && !description.blocksInfo.blocks.empty() &&
        description.blocksInfo.blocks[0].compressedSize > 8)
    {
        description.webStreamGap = true;
        description.blocksInfo.blocks[0].compressedSize -= 8;
    }
    return 0;
}
} // namespace

bool ReadArchiveUInt16(FileAccessor& accessor, uint16_t& value)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return cursor.ReadUInt16(value) ? 0 : 1; }) == 0;
}

bool ReadArchiveUInt32(FileAccessor& accessor, uint32_t& value)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return cursor.ReadUInt32(value) ? 0 : 1; }) == 0;
}

bool ReadArchiveUInt64(FileAccessor& accessor, uint64_t& value)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return cursor.ReadUInt64(value) ? 0 : 1; }) == 0;
}

bool ReadArchiveText(FileAccessor& accessor, basic_string& text, size_t maxLength)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return cursor.ReadText(text, maxLength) ? 0 : 1; }) == 0;
}

int ReadArchiveSignature(FileAccessor& accessor, ArchiveHeader& header)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return ReadSignature(cursor, header); });
}

int ReadArchiveHeader(FileAccessor& accessor, ArchiveHeader& header)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return ReadHeader(cursor, header); });
}

int ReadArchiveBlocksInfo(FileAccessor& accessor, ArchiveBlocksInfo& info)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return ReadBlocksInfo(cursor, info); });
}

int ReadArchiveDirectory(FileAccessor& accessor, const basic_string& signature, ArchiveDirectory& directory)
{
    if (signature == kArchiveSignatureRaw || signature == kArchiveSignatureWeb)
        return ReadLegacyArchiveDirectory(accessor, directory);
    if (signature == kArchiveSignatureArchive)
        return -1;
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return ReadNodes(cursor, directory); });
}

int ReadLegacyArchiveDirectory(FileAccessor& accessor, ArchiveDirectory& directory)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return ReadLegacyDirectory(cursor, directory); });
}

int ReadKestuRawHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlocksInfo& info)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return ReadRawHeader(cursor, header, info); });
}

int ReadKestuArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlocksInfo& info, ArchiveDirectory& directory)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) {
        const uint64_t signatureEnd = header.signatureLength + 1u;
        const uint64_t archiveOffset = cursor.GetPosition() > signatureEnd ? cursor.GetPosition() - signatureEnd : 0;
        return ReadKestuArchive(cursor, archiveOffset, header, info, directory);
    });
}

int ReadArchiveDescription(FileAccessor& accessor, uint64_t archiveOffset, ArchiveDescription& description)
{
    return WithCursor(accessor, [&](ArchiveCursor& cursor) { return ReadDescription(cursor, archiveOffset, description); });
}

int64_t ArchiveHeaderSize(const ArchiveHeader& header)
{
    if ((header.flags & ArchiveFlags::InfoAtEnd) != 0)
    {
        if (header.fileSize == 0 || header.fileSize < header.compressedInfoSize || header.fileSize > uint64_t(INT64_MAX))
            return -1;
        return int64_t(header.fileSize - header.compressedInfoSize);
    }
    if (header.signature == kArchiveSignatureRaw || header.signature == kArchiveSignatureWeb)
        return 9;
    const int64_t texts = int64_t(header.engineVersion.size() + header.engineRevision.size());
    if ((header.flags & ArchiveFlags::WebSignatureForm) != 0)
        return 36 + texts;
    // The signature as it is stored: the current form behind "KestuWeb" whose flags lack the
    // web-signature bit is one byte longer than behind "KestuFS".
    return int64_t(header.signatureLength) + texts + 27;
}

uint64_t ArchiveDataOffset(const ArchiveHeader& header)
{
    if (header.signature == kArchiveSignatureArchive || header.signature == kArchiveSignatureRaw ||
        header.signature == kArchiveSignatureWeb)
        return header.compressedInfoSize;
    // Computed as when the information area follows the header, whatever InfoAtEnd says of it.
    ArchiveHeader placed = header;
    placed.flags &= ~uint32_t(ArchiveFlags::InfoAtEnd);
    const uint64_t headerLength = uint64_t(ArchiveHeaderSize(placed));
    if ((header.flags & ArchiveFlags::InfoAtEnd) != 0)
        return headerLength;
    return headerLength + header.compressedInfoSize;
}

uint64_t MaxArchiveDecodedSize(int32_t compressionType, uint64_t compressedSize)
{
    const uint64_t expansion = compressionType == kCompressionLzma ? 8192 : 256;
    return compressedSize > (UINT64_MAX - 64) / expansion ? UINT64_MAX : compressedSize * expansion + 64;
}

bool IsLegacySerializedFileName(const char* name)
{
    const char* component = std::strrchr(name, '/');
    component = component ? component + 1 : name;
    const char* dot = std::strrchr(component, '.');
    if (dot == nullptr || dot[1] == '\0')
        return true;
    return std::strcmp(dot + 1, "assets") == 0 || std::strcmp(dot + 1, "sharedAssets") == 0;
}

void ComputeArchiveBlockOffsets(const dynamic_array<ArchiveBlock>& blocks, dynamic_array<uint64_t>& uncompressedOffsets,
    dynamic_array<uint64_t>& compressedOffsets)
{
    uncompressedOffsets.resize_uninitialized(blocks.size() + 1, true);
    compressedOffsets.resize_uninitialized(blocks.size() + 1, true);
    uncompressedOffsets[0] = 0;
    compressedOffsets[0] = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        uncompressedOffsets[i + 1] = uncompressedOffsets[i] + blocks[i].uncompressedSize;
        compressedOffsets[i + 1] = compressedOffsets[i] + blocks[i].compressedSize;
    }
}
