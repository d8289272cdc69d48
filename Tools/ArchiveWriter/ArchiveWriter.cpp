#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include <algorithm>
#include <cstring>
#include <lz4.h>
#include <lz4hc.h>
#include <lzma/LzmaEnc.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Streaming/Decompressor.h"
#include "Runtime/Streaming/LzmaAllocator.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
void AppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    if (size != 0)
        std::memcpy(out.data() + at, data, size);
}

void AppendUInt16(dynamic_array<uint8_t>& out, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    AppendBytes(out, bytes, sizeof(bytes));
}

void AppendUInt32(dynamic_array<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    AppendBytes(out, bytes, sizeof(bytes));
}

void AppendUInt64(dynamic_array<uint8_t>& out, uint64_t value)
{
    AppendUInt32(out, uint32_t(value >> 32));
    AppendUInt32(out, uint32_t(value));
}

void AppendText(dynamic_array<uint8_t>& out, const char* text)
{
    AppendBytes(out, text, std::strlen(text) + 1);
}

void PutUInt32(dynamic_array<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

void PutUInt64(dynamic_array<uint8_t>& out, size_t at, uint64_t value)
{
    PutUInt32(out, at, uint32_t(value >> 32));
    PutUInt32(out, at + 4, uint32_t(value));
}
} // namespace

bool CompressArchiveData(int32_t compressionType, const void* source, size_t size, int lzmaLevel, bool lzmaEndMark,
    dynamic_array<uint8_t>& out)
{
    const size_t start = out.size();
    if (compressionType == kCompressionLz4 || compressionType == kCompressionLz4HC)
    {
        if (size > size_t(LZ4_MAX_INPUT_SIZE))
            return false;
        const int bound = LZ4_compressBound(int(size));
        out.resize_uninitialized(start + size_t(bound));
        char* destination = reinterpret_cast<char*>(out.data() + start);
        const int written = compressionType == kCompressionLz4
            ? LZ4_compress_default(static_cast<const char*>(source), destination, int(size), bound)
            : LZ4_compress_HC(static_cast<const char*>(source), destination, int(size), bound, LZ4HC_CLEVEL_DEFAULT);
        out.resize_uninitialized(written > 0 ? start + size_t(written) : start);
        return written > 0;
    }
    if (compressionType == kCompressionLzma)
    {
        CLzmaEncProps properties;
        LzmaEncProps_Init(&properties);
        properties.level = lzmaLevel;
        properties.dictSize = 1u << 20;
        properties.reduceSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : UInt32(size);
        properties.numThreads = 1;
        SizeT capacity = size + size / 3 + 128;
        out.resize_uninitialized(start + LzmaDecompressor::kPropertiesSize + capacity);
        Byte* encodedProperties = out.data() + start;
        SizeT propertiesSize = LzmaDecompressor::kPropertiesSize;
        const SRes result = LzmaEncode(encodedProperties + LzmaDecompressor::kPropertiesSize, &capacity,
            static_cast<const Byte*>(source), size, &properties, encodedProperties, &propertiesSize, lzmaEndMark ? 1 : 0,
            nullptr, &g_LzmaAllocator, &g_LzmaAllocator);
        if (result != SZ_OK || propertiesSize != LzmaDecompressor::kPropertiesSize)
        {
            out.resize_uninitialized(start);
            return false;
        }
        out.resize_uninitialized(start + LzmaDecompressor::kPropertiesSize + capacity);
        return true;
    }
    return false;
}

bool WriteArchiveBytesToFile(const char* path, const dynamic_array<uint8_t>& bytes)
{
    FileAccessor file;
    uint64_t written = 0;
    bool ok = file.Open(path, kFileWrite, 0) && (bytes.empty() || file.Write(bytes.size(), bytes.data(), &written));
    ok = file.Close() && ok;
    return ok && written == bytes.size();
}

ArchiveWriter::ArchiveWriter(MemLabelId label)
    : m_Label(label)
    , m_Files(label)
    , m_Stream(label)
{
}

void ArchiveWriter::AddFile(const char* path, const void* data, size_t size, uint32_t flags)
{
    Entry entry;
    entry.path.assign(path);
    entry.offset = m_Stream.size();
    entry.size = size;
    entry.flags = flags;
    m_Files.push_back(entry);
    AppendBytes(m_Stream, data, size);
}

bool ArchiveWriter::EncodeBlocks(const ArchiveWriterSettings& settings, dynamic_array<EncodedBlock>& blocks,
    dynamic_array<uint8_t>& data) const
{
    const size_t blockSize = settings.blockSize != 0 ? settings.blockSize : 1;
    for (size_t start = 0; start < m_Stream.size(); start += blockSize)
    {
        const size_t size = m_Stream.size() - start < blockSize ? m_Stream.size() - start : blockSize;
        const uint8_t* bytes = m_Stream.data() + start;
        EncodedBlock block;
        block.uncompressedSize = uint32_t(size);
        const size_t at = data.size();
        const int32_t type = settings.blockCompression;
        if (type != kCompressionNone)
        {
            if (!CompressArchiveData(type, bytes, size, settings.lzmaLevel, false, data))
                return false;
            if (data.size() - at < size)
            {
                block.compressedSize = uint32_t(data.size() - at);
                block.flags = uint16_t(type | (settings.sequentialBlocks ? ArchiveBlockFlags::SequentialBlock : 0));
                blocks.push_back(block);
                continue;
            }
            data.resize_uninitialized(at);
        }
        // Stored as is. Readers copy a block whose two sizes are equal whatever its type says,
        // unless it is decoded window by window: that one must say "stored".
        AppendBytes(data, bytes, size);
        block.compressedSize = uint32_t(size);
        block.flags = uint16_t(settings.sequentialBlocks ? kCompressionNone : type);
        blocks.push_back(block);
    }
    return true;
}

bool ArchiveWriter::WriteKestuFS(const ArchiveWriterSettings& settings, dynamic_array<uint8_t>& out) const
{
    dynamic_array<EncodedBlock> blocks(m_Label);
    dynamic_array<uint8_t> data(m_Label);
    if (!EncodeBlocks(settings, blocks, data))
        return false;

    dynamic_array<uint8_t> info(m_Label);
    const uint8_t hash[16] = {};
    AppendBytes(info, hash, sizeof(hash));
    AppendUInt32(info, uint32_t(blocks.size()));
    for (const EncodedBlock& block : blocks)
    {
        AppendUInt32(info, block.uncompressedSize);
        AppendUInt32(info, block.compressedSize);
        AppendUInt16(info, block.flags);
    }
    if (settings.directoryInInfo)
    {
        AppendUInt32(info, uint32_t(m_Files.size()));
        for (const Entry& entry : m_Files)
        {
            AppendUInt64(info, entry.offset);
            AppendUInt64(info, entry.size);
            AppendUInt32(info, entry.flags);
            AppendText(info, entry.path.c_str());
        }
    }

    int32_t infoCompression = settings.infoCompression;
    dynamic_array<uint8_t> storedInfo(m_Label);
    if (infoCompression != kCompressionNone &&
        (!CompressArchiveData(infoCompression, info.data(), info.size(), settings.lzmaLevel, false, storedInfo) ||
            storedInfo.size() >= info.size()))
    {
        infoCompression = kCompressionNone;
        storedInfo.clear();
    }
    if (infoCompression == kCompressionNone)
        storedInfo = info;

    uint32_t flags = uint32_t(infoCompression) & ArchiveFlags::CompressionTypeMask;
    if (settings.directoryInInfo)
        flags |= ArchiveFlags::DirectoryInInfo;
    if (settings.infoAtEnd)
        flags |= ArchiveFlags::InfoAtEnd;
    const bool webFlag = settings.webSignature && settings.webSignatureFlag;
    if (webFlag)
        flags |= ArchiveFlags::WebSignatureForm;

    const char* signature = settings.webSignature ? kArchiveSignatureWeb : kArchiveSignatureFS;
    out.clear();
    AppendText(out, signature);
    AppendUInt32(out, settings.formatVersion);
    AppendText(out, settings.engineVersion);
    AppendText(out, settings.engineRevision);
    const size_t fileSizeAt = out.size();
    AppendUInt64(out, 0);
    AppendUInt32(out, uint32_t(storedInfo.size()));
    AppendUInt32(out, uint32_t(info.size()));
    AppendUInt32(out, flags);
    // Readers place the information area by the header length the format defines, which with the
    // web-signature flag is one byte more than its fields take.
    const size_t headerLength = (webFlag ? 36 : std::strlen(signature) + 27) + std::strlen(settings.engineVersion) +
        std::strlen(settings.engineRevision);
    while (out.size() < headerLength)
        out.push_back(0);
    if (!settings.infoAtEnd)
        AppendBytes(out, storedInfo.data(), storedInfo.size());
    AppendBytes(out, data.data(), data.size());
    if (settings.infoAtEnd)
        AppendBytes(out, storedInfo.data(), storedInfo.size());
    PutUInt64(out, fileSizeAt, out.size());
    return true;
}

void ArchiveWriter::BuildLegacyStream(dynamic_array<uint8_t>& stream) const
{
    stream.clear();
    size_t directorySize = 4;
    for (const Entry& entry : m_Files)
        directorySize += entry.path.size() + 1 + 8;
    AppendUInt32(stream, uint32_t(m_Files.size()));
    for (const Entry& entry : m_Files)
    {
        AppendText(stream, entry.path.c_str());
        AppendUInt32(stream, uint32_t(directorySize + entry.offset));
        AppendUInt32(stream, uint32_t(entry.size));
    }
    AppendBytes(stream, m_Stream.data(), m_Stream.size());
}

void ArchiveWriter::WriteLegacyHeader(const char* signature, uint32_t formatVersion, uint32_t dataOffset, uint32_t levelCount,
    uint32_t compressedSize, uint32_t uncompressedSize, uint32_t fileSize, dynamic_array<uint8_t>& out) const
{
    AppendText(out, signature);
    AppendUInt32(out, formatVersion);
    AppendText(out, "5.x.x");
    AppendText(out, "5.x.x");
    if (formatVersion >= 4)
    {
        const uint8_t hash[16] = {};
        AppendBytes(out, hash, sizeof(hash));
        AppendUInt32(out, 0);
    }
    AppendUInt32(out, 0);
    AppendUInt32(out, dataOffset);
    AppendUInt32(out, levelCount); // streamed level count, never above the level records
    AppendUInt32(out, levelCount);
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        // Earlier levels cover a prefix of the stream; the last one all of it.
        const bool last = i + 1 == levelCount;
        AppendUInt32(out, last ? compressedSize : compressedSize / levelCount * (i + 1));
        AppendUInt32(out, last ? uncompressedSize : uncompressedSize / levelCount * (i + 1));
    }
    if (formatVersion >= 2)
        AppendUInt32(out, fileSize);
    if (formatVersion >= 3)
        AppendUInt32(out, 0);
}

namespace
{
// Length of a legacy header of that signature and version, for the data offset it stores.
size_t LegacyHeaderLength(const char* signature, uint32_t formatVersion, uint32_t levelCount)
{
    size_t length = std::strlen(signature) + 1 + 4 + 2 * (std::strlen("5.x.x") + 1);
    if (formatVersion >= 4)
        length += 16 + 4;
    length += 4 * 4 + size_t(levelCount) * 8;
    if (formatVersion >= 2)
        length += 4;
    if (formatVersion >= 3)
        length += 4;
    return length;
}
} // namespace

bool ArchiveWriter::WriteKestuRaw(uint32_t formatVersion, uint32_t levelCount, dynamic_array<uint8_t>& out) const
{
    dynamic_array<uint8_t> stream(m_Label);
    BuildLegacyStream(stream);
    const uint32_t dataOffset = uint32_t(LegacyHeaderLength(kArchiveSignatureRaw, formatVersion, levelCount));
    const uint32_t fileSize = uint32_t(dataOffset + stream.size());
    out.clear();
    WriteLegacyHeader(kArchiveSignatureRaw, formatVersion, dataOffset, levelCount, uint32_t(stream.size()),
        uint32_t(stream.size()), fileSize, out);
    AppendBytes(out, stream.data(), stream.size());
    return true;
}

bool ArchiveWriter::WriteKestuWeb(uint32_t formatVersion, int lzmaLevel, dynamic_array<uint8_t>& out) const
{
    dynamic_array<uint8_t> stream(m_Label);
    BuildLegacyStream(stream);
    dynamic_array<uint8_t> encoded(m_Label);
    if (!CompressArchiveData(kCompressionLzma, stream.data(), stream.size(), lzmaLevel, true, encoded))
        return false;
    // The stand-alone LZMA layout: properties, the uncompressed size (8 bytes, little-endian),
    // the data.
    dynamic_array<uint8_t> stored(m_Label);
    AppendBytes(stored, encoded.data(), LzmaDecompressor::kPropertiesSize);
    for (int i = 0; i < 8; ++i)
        stored.push_back(uint8_t(uint64_t(stream.size()) >> (8 * i)));
    AppendBytes(stored, encoded.data() + LzmaDecompressor::kPropertiesSize, encoded.size() - LzmaDecompressor::kPropertiesSize);

    const uint32_t dataOffset = uint32_t(LegacyHeaderLength(kArchiveSignatureWeb, formatVersion, 1));
    const uint32_t fileSize = uint32_t(dataOffset + stored.size());
    out.clear();
    WriteLegacyHeader(kArchiveSignatureWeb, formatVersion, dataOffset, 1, uint32_t(stored.size()), uint32_t(stream.size()),
        fileSize, out);
    AppendBytes(out, stored.data(), stored.size());
    return true;
}

bool ArchiveWriter::WriteKestuArchive(const ArchiveWriterSettings& settings, uint32_t formatVersion, dynamic_array<uint8_t>& out) const
{
    dynamic_array<EncodedBlock> blocks(m_Label);
    dynamic_array<uint8_t> data(m_Label);
    if (!EncodeBlocks(settings, blocks, data))
        return false;

    out.clear();
    AppendText(out, kArchiveSignatureArchive);
    const size_t headerPositionAt = out.size();
    AppendUInt64(out, 0);
    const size_t headerPosition = out.size();
    PutUInt64(out, headerPositionAt, headerPosition);
    AppendUInt32(out, formatVersion);
    AppendText(out, settings.engineVersion);
    AppendText(out, settings.engineRevision);
    const uint8_t hash[16] = {};
    AppendBytes(out, hash, sizeof(hash));
    AppendUInt32(out, 0);
    AppendUInt32(out, 0);
    const size_t tableOffsetAt = out.size();
    AppendUInt32(out, 0);
    PutUInt32(out, tableOffsetAt, uint32_t(out.size() - headerPosition));

    const size_t dataOffsetAt = out.size();
    AppendUInt32(out, 0);
    AppendUInt32(out, uint32_t(m_Files.size()));
    for (const Entry& entry : m_Files)
    {
        AppendUInt64(out, entry.offset);
        AppendUInt64(out, entry.size);
        AppendUInt32(out, entry.flags);
        AppendText(out, entry.path.c_str());
    }
    AppendUInt32(out, uint32_t(blocks.size()));
    if (!blocks.empty())
    {
        uint64_t offset = 0;
        for (size_t i = 0; i <= blocks.size(); ++i)
        {
            AppendUInt64(out, offset);
            if (i < blocks.size())
                offset += blocks[i].uncompressedSize;
        }
        offset = 0;
        for (size_t i = 0; i <= blocks.size(); ++i)
        {
            AppendUInt64(out, offset);
            const uint16_t flags = i < blocks.size() ? blocks[i].flags : 0;
            AppendUInt32(out, flags & ArchiveBlockFlags::CompressionTypeMask);
            AppendUInt32(out, (flags & ArchiveBlockFlags::SequentialBlock) != 0 ? 1 : 0);
            if (i < blocks.size())
                offset += blocks[i].compressedSize;
        }
    }
    PutUInt32(out, dataOffsetAt, uint32_t(out.size()));
    AppendBytes(out, data.data(), data.size());
    return true;
}

bool WriteFolderArchive(const char* dataFolder, const char* archivePath, const ArchiveWriterSettings& settings)
{
    const basic_string folder = PathToAbsolute(dataFolder);
    const basic_string archive = PathToAbsolute(archivePath);
    EnumerationResult listing(MemLabelIdentifier::TempAlloc);
    if (!IsDirectoryCreated(folder.c_str()) || !GetFileSystem().Enumerate(folder.c_str(), listing, true, 0))
        return false;
    dynamic_array<basic_string> paths(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < listing.size(); ++i)
    {
        if (!listing[i].isDirectory && !(archive == listing[i].path))
            paths.push_back(basic_string(listing[i].path, MemLabelIdentifier::TempAlloc));
    }
    std::sort(paths.begin(), paths.end());

    ArchiveWriter writer(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint8_t> bytes(MemLabelIdentifier::TempAlloc);
    for (const basic_string& path : paths)
    {
        const uint64_t length = GetFileLengthAtPath(path.c_str());
        bytes.resize_uninitialized(size_t(length));
        if (length != 0 && !ReadFromFileAtPath(path.c_str(), bytes.data(), 0, length))
            return false;
        const char* relative = SkipPathPrefix(path.c_str(), folder.c_str(), folder.size(), true);
        const uint32_t flags = IsLegacySerializedFileName(relative) ? ArchiveNodeFlags::SerializedFileNode : 0u;
        writer.AddFile(relative, bytes.data(), bytes.size(), flags);
    }
    dynamic_array<uint8_t> out(MemLabelIdentifier::TempAlloc);
    return writer.WriteKestuFS(settings, out) && WriteArchiveBytesToFile(archive.c_str(), out);
}
