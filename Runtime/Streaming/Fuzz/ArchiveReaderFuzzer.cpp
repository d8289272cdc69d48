// Fuzz target of the archive storage reader and the archive file system: any bytes are stored as
// an archive file in the memory file system, opened by a reader (which reads the whole stream
// from its start, collecting a "KestuWeb" directory, then every directory entry), and mounted by
// an archive file system, through which every listed file is opened, read, sought and closed.
#include <cstdint>
#include <cstdlib>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Streaming/ArchiveFileSystem.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Streaming/ArchiveStorageReader.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
const char* const kFolder = "mem:/data";
const char* const kArchive = "mem:/data/fuzz.kestu3d";

// Bytes decoded per input, and entries looked at: a small archive may describe gigabytes.
constexpr uint64_t kReadBudget = 8u << 20;
constexpr size_t kMaxEntries = 64;

uint8_t s_Buffer[65536];

// Reads size bytes at position in pieces while the budget lasts; false when a read fails.
bool ReadThrough(ArchiveStorageReader& reader, uint64_t position, uint64_t size, uint64_t& budget)
{
    while (size > 0 && budget > 0)
    {
        const uint64_t piece = size < sizeof(s_Buffer) ? size : sizeof(s_Buffer);
        uint64_t got = 0;
        if (!reader.Read(position, piece, s_Buffer, &got) || got > piece)
            return false;
        if (got == 0)
            return true;
        position += got;
        size -= got;
        budget -= got < budget ? got : budget;
    }
    return true;
}

void ReadWithReader(uint64_t& budget)
{
    ArchiveStorageReader* reader = KESTU_NEW(ArchiveStorageReader, MemLabelIdentifier::File, MemLabelIdentifier::File);
    if (reader->Open(FileEntryData(kArchive), 0, true, false) == 0)
    {
        ReadThrough(*reader, 0, reader->GetStreamLength(), budget);
        const ArchiveDirectory& directory = reader->GetDirectory();
        if (!reader->IsDirectoryComplete() && !directory.empty())
            abort();
        for (size_t i = 0; i < directory.size() && i < kMaxEntries; ++i)
        {
            const ArchiveNode& node = directory[i];
            // Backwards and forwards through each entry: its first bytes, then its last ones.
            ReadThrough(*reader, node.offset, node.size < 4096 ? node.size : 4096, budget);
            if (node.size > 16 && node.offset <= UINT64_MAX - node.size)
                ReadThrough(*reader, node.offset + node.size - 16, 16, budget);
            basic_string path;
            uint64_t offset = 0, size = 0;
            if (reader->GetNodeFileLocation(node, path, offset, size) && size != node.size)
                abort();
        }
        reader->CloseArchiveFile();
        if (reader->IsArchiveFileOpen() || reader->GetCacheEntryCount() != 0)
            abort();
    }
    reader->Release();
}

void ReadWithFileSystem(uint64_t& budget)
{
    ArchiveFileSystem archives(MemLabelIdentifier::File, kFolder);
    if (!archives.MountArchive(kArchive, nullptr))
        return;
    FileEntryData root(kFolder);
    EnumerationResult listing(MemLabelIdentifier::TempAlloc);
    uint64_t total = 0;
    archives.Enumerate(root, listing, true, total, 0);
    for (size_t i = 0; i < listing.size() && i < kMaxEntries; ++i)
    {
        FileEntryData entry(listing[i].path);
        if (!archives.Open(entry, kFileRead, 0))
            continue;
        const uint64_t length = archives.GetLength(entry);
        uint64_t got = 0;
        for (uint64_t position = 0; position < length && budget > 0; position += got)
        {
            if (!archives.Read(entry, sizeof(s_Buffer), s_Buffer, &got) || got == 0)
                break;
            budget -= got < budget ? got : budget;
        }
        if (length > 0 && archives.Seek(entry, 1, kFileOriginEnd))
            archives.Read(entry, 1, s_Buffer, &got);
        if (archives.Seek(entry, int64_t(length), kFileOriginBegin))
            abort();
        archives.Close(entry);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    GetFileSystem().MountHandler(GetFileSystem().GetMemoryFileSystem());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        FileAccessor file;
        uint64_t written = 0;
        if (!file.Open(kArchive, kFileWrite, 0) || (size != 0 && !file.Write(size, data, &written)) || !file.Close())
            abort();
    }
    uint64_t budget = kReadBudget;
    ReadWithReader(budget);
    ReadWithFileSystem(budget);
    return 0;
}
