// The archive format: a header, a list of blocks that hold one long uncompressed stream, and a
// directory of the files in that stream. The current form "KestuFS" and the older "KestuRaw",
// "KestuWeb" and "KestuArchive" forms all read into the same description.
//
// The readers take a FileAccessor positioned where their structure begins and answer 0 on
// success, 1 when a read or seek fails (data cut short) and -1 when the content is unsupported.
// Integers are big-endian; texts end with a zero byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class FileAccessor;

// Header flags.
namespace ArchiveFlags
{
enum : uint32_t
{
    CompressionTypeMask = 0x3F, // compression of the information area
    DirectoryInInfo = 0x40,     // the directory follows the block list in the information area
    InfoAtEnd = 0x80,           // the information area ends the file
    WebSignatureForm = 0x100,   // a current-form header behind a "KestuWeb" signature
};
}

// Block flags.
namespace ArchiveBlockFlags
{
enum : uint16_t
{
    CompressionTypeMask = 0x3F,
    SequentialBlock = 0x40, // decoded from its start, window by window
};
}

// Directory entry flags.
namespace ArchiveNodeFlags
{
enum : uint32_t
{
    DirectoryNode = 0x1,
    SerializedFileNode = 0x4,
};
}

extern const char* const kArchiveSignatureFS;      // "KestuFS"
extern const char* const kArchiveSignatureRaw;     // "KestuRaw"
extern const char* const kArchiveSignatureWeb;     // "KestuWeb"
extern const char* const kArchiveSignatureArchive; // "KestuArchive"

// The newest "KestuFS" format version read.
constexpr uint32_t kArchiveMaxFormatVersion = 6;
// The only "KestuArchive" format version read.
constexpr uint32_t kKestuArchiveFormatVersion = 5;

// Longest texts accepted, in bytes before the zero byte. The format puts no limit on them; these
// keep a damaged file from growing memory without bound.
constexpr size_t kArchiveMaxSignatureLength = 32;
constexpr size_t kArchiveMaxVersionLength = 255;
constexpr size_t kArchiveMaxPathLength = 1039; // with its zero byte, a file system path (1040)

// Largest decoded information area, and largest block decoded whole into memory (blocks decoded
// window by window may be larger). The format allows 4 GiB for either; a damaged size must not
// decide how much memory is taken.
constexpr uint64_t kArchiveMaxInfoSize = 256ull << 20;
constexpr uint64_t kArchiveMaxBlockSize = 64ull << 20;

// Most bytes that size compressed bytes of a compression code can decode to (LZ4 turns one input
// byte into at most 255; an LZMA range coder spends at least a few hundredths of a bit on a
// maximal match). Sizes that claim more are damaged.
uint64_t MaxArchiveDecodedSize(int32_t compressionType, uint64_t compressedSize);

struct ArchiveHeader
{
    ArchiveHeader();

    basic_string signature;
    // Length of the signature as stored in the file: the current form behind "KestuWeb" keeps
    // "KestuFS" as its signature but its header is laid out after the longer text.
    uint32_t signatureLength;
    uint32_t formatVersion;
    basic_string engineVersion;
    basic_string engineRevision;
    uint64_t fileSize; // 0 when unknown
    uint32_t compressedInfoSize;
    uint32_t uncompressedInfoSize;
    uint32_t flags;
};

struct ArchiveBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize; // bytes it occupies in the file
    uint16_t flags;

    uint32_t GetCompressionType() const { return flags & ArchiveBlockFlags::CompressionTypeMask; }
    bool IsSequential() const { return (flags & ArchiveBlockFlags::SequentialBlock) != 0; }
};

struct ArchiveNode
{
    uint64_t offset; // in the uncompressed stream
    uint64_t size;
    uint32_t flags;
    basic_string path; // relative, '/' between folders
};

struct ArchiveBlocksInfo
{
    ArchiveBlocksInfo();

    uint8_t hash[16]; // kept, not checked
    dynamic_array<ArchiveBlock> blocks;
};

typedef dynamic_array<ArchiveNode> ArchiveDirectory;

// Big-endian numbers; false unless every byte arrived.
bool ReadArchiveUInt16(FileAccessor& accessor, uint16_t& value);
bool ReadArchiveUInt32(FileAccessor& accessor, uint32_t& value);
bool ReadArchiveUInt64(FileAccessor& accessor, uint64_t& value);
// A zero-ended text. One cut off by the end of the data is taken as far as it goes; one longer
// than maxLength is refused (false) with the accessor behind the bytes looked at.
bool ReadArchiveText(FileAccessor& accessor, basic_string& text, size_t maxLength);

// Reads the signature and classifies it (header.flags get the form's preset bits); -1 for a
// text that is none of the four signatures.
int ReadArchiveSignature(FileAccessor& accessor, ArchiveHeader& header);
// The "KestuFS" header fields after the signature.
int ReadArchiveHeader(FileAccessor& accessor, ArchiveHeader& header);
// Data hash, block count and block records of an information area.
int ReadArchiveBlocksInfo(FileAccessor& accessor, ArchiveBlocksInfo& info);
// The "KestuFS" directory, or the legacy one for "KestuRaw" and "KestuWeb"; -1 for
// "KestuArchive", whose directory is read with its header.
int ReadArchiveDirectory(FileAccessor& accessor, const basic_string& signature, ArchiveDirectory& directory);
// The directory at the start of a "KestuRaw" or "KestuWeb" stream; entries get their flags from
// their names' extensions.
int ReadLegacyArchiveDirectory(FileAccessor& accessor, ArchiveDirectory& directory);
// The "KestuRaw"/"KestuWeb" header fields after the signature and their single block.
int ReadKestuRawHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlocksInfo& info);
// "KestuArchive": header, directory and blocks. "KestuRaw": its header and the legacy directory
// at its data offset. -1 for any other signature. The accessor is behind the signature; stored
// positions count from the archive's start, where the signature begins.
int ReadKestuArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlocksInfo& info, ArchiveDirectory& directory);

// Position of the information area relative to the archive's start; -1 when it cannot be
// placed (InfoAtEnd with an unknown file size, or one smaller than the area).
int64_t ArchiveHeaderSize(const ArchiveHeader& header);
// Start of the data area relative to the archive's start.
uint64_t ArchiveDataOffset(const ArchiveHeader& header);

// Whether a legacy directory entry of that name is a serialized file: no extension, or exactly
// "assets" or "sharedAssets".
bool IsLegacySerializedFileName(const char* name);

// An archive as read from its file: what every form turns into.
struct ArchiveDescription
{
    ArchiveHeader header;
    ArchiveBlocksInfo blocksInfo;
    ArchiveDirectory directory;
    uint64_t dataStart;     // file position of the data area
    bool directoryComplete; // false for "KestuWeb": its directory is inside the stream
    bool webStreamGap;      // the 8 bytes after the LZMA properties of a "KestuWeb" stream are skipped
};

// Reads the header, block list and directory of the archive that begins at file position
// archiveOffset and leaves the accessor at the data start. A compressed information area is
// decoded in memory (its decompressor is made with TempAlloc).
int ReadArchiveDescription(FileAccessor& accessor, uint64_t archiveOffset, ArchiveDescription& description);
// Both with N + 1 entries: where each block begins in the uncompressed stream and, relative to
// the data start, in the file; the last entries are the totals.
void ComputeArchiveBlockOffsets(const dynamic_array<ArchiveBlock>& blocks, dynamic_array<uint64_t>& uncompressedOffsets,
    dynamic_array<uint64_t>& compressedOffsets);
