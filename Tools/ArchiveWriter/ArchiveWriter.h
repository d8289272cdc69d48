// Writes archives: the current "KestuFS" form (format version 6, or another for tests), and the
// older "KestuRaw", "KestuWeb" and "KestuArchive" forms that the engine still reads. The files
// added are laid one after another into one uncompressed stream, which is cut into blocks that
// are compressed one by one.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

struct ArchiveWriterSettings
{
    // Compression code of the data blocks: 0 stored, 1 LZMA, 2 LZ4, 3 LZ4 high compression.
    int32_t blockCompression = 2;
    // Uncompressed bytes per block (the last block may hold fewer).
    uint32_t blockSize = 128 * 1024;
    // Marks compressed blocks as decoded from their start, window by window.
    bool sequentialBlocks = false;
    // Compression code of the information area. When it does not make the area smaller the area
    // is stored as is (a compressed size above the uncompressed size is refused by readers).
    int32_t infoCompression = 2;
    bool directoryInInfo = true;
    bool infoAtEnd = false;
    uint32_t formatVersion = 6;
    // Writes the current form behind the "KestuWeb" signature (format version 6 only).
    bool webSignature = false;
    // With webSignature: also stores the WebSignatureForm flag, whose header is one byte longer
    // than the header laid out after the "KestuWeb" text alone.
    bool webSignatureFlag = true;
    const char* engineVersion = "5.x.x";
    const char* engineRevision = "5.x.x";
    // LZMA encoder level, 0 (fastest) to 9.
    int lzmaLevel = 1;
};

class ArchiveWriter
{
public:
    explicit ArchiveWriter(MemLabelId label = MemLabelIdentifier::Default);

    // Appends a file to the stream; path is relative with '/' between folders; flags are the
    // directory entry's (for example SerializedFileNode). The bytes are copied.
    void AddFile(const char* path, const void* data, size_t size, uint32_t flags = 0);
    size_t GetFileCount() const { return m_Files.size(); }
    // The concatenated bytes of every file added.
    const dynamic_array<uint8_t>& GetStream() const { return m_Stream; }

    // "KestuFS" (or its "KestuWeb" twin), into out. False when a block cannot be encoded.
    bool WriteKestuFS(const ArchiveWriterSettings& settings, dynamic_array<uint8_t>& out) const;
    // "KestuRaw": the legacy directory and the files, stored as is, in one block. levelCount is the
    // number of level records (their last one gives the block's sizes; 0 makes an empty block).
    bool WriteKestuRaw(uint32_t formatVersion, uint32_t levelCount, dynamic_array<uint8_t>& out) const;
    // "KestuWeb" (format versions other than 6): the legacy directory and the files as one LZMA
    // stream (5 property bytes, the 8-byte uncompressed size, the data).
    bool WriteKestuWeb(uint32_t formatVersion, int lzmaLevel, dynamic_array<uint8_t>& out) const;
    // "KestuArchive" with its header at a position stored after the signature, the directory and
    // the block tables behind it, and blocks compressed as the settings say (their block
    // compression, size and sequential mark). formatVersion is written as given.
    bool WriteKestuArchive(const ArchiveWriterSettings& settings, uint32_t formatVersion, dynamic_array<uint8_t>& out) const;

private:
    struct Entry
    {
        basic_string path;
        uint64_t offset;
        uint64_t size;
        uint32_t flags;
    };

    struct EncodedBlock
    {
        uint32_t uncompressedSize;
        uint32_t compressedSize;
        uint16_t flags;
    };

    bool EncodeBlocks(const ArchiveWriterSettings& settings, dynamic_array<EncodedBlock>& blocks, dynamic_array<uint8_t>& data) const;
    void WriteLegacyHeader(const char* signature, uint32_t formatVersion, uint32_t dataOffset, uint32_t levelCount,
        uint32_t compressedSize, uint32_t uncompressedSize, uint32_t fileSize, dynamic_array<uint8_t>& out) const;
    // The legacy directory followed by the files' bytes, with entry offsets counted from the
    // directory's start.
    void BuildLegacyStream(dynamic_array<uint8_t>& stream) const;

    MemLabelId m_Label;
    dynamic_array<Entry> m_Files;
    dynamic_array<uint8_t> m_Stream;
};

// Compresses size bytes of source with a compression code (1 LZMA with its 5 property bytes
// first, 2 LZ4, 3 LZ4 high compression) and appends the result to out. False when the encoder
// fails; out is then as it was.
bool CompressArchiveData(int32_t compressionType, const void* source, size_t size, int lzmaLevel, bool lzmaEndMark,
    dynamic_array<uint8_t>& out);

// Writes bytes to a file (created or truncated) through the engine's file system.
bool WriteArchiveBytesToFile(const char* path, const dynamic_array<uint8_t>& bytes);

// Packs every file below dataFolder (in path order, with paths relative to it) into a "KestuFS"
// archive at archivePath; the archive itself is left out when it lies in the folder. Files named
// as serialized files are (no extension, "assets" or "sharedAssets") get SerializedFileNode.
// False when a file cannot be read or the archive cannot be written.
bool WriteFolderArchive(const char* dataFolder, const char* archivePath, const ArchiveWriterSettings& settings);
