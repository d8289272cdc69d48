// Fuzz target of the archive format readers: any bytes are read as an archive (header, block
// list, directory, in every form), then as a bare block list and a legacy directory.
#include <cstdint>
#include <cstdlib>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Testing/FuzzTarget.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SingleBlockMemoryFileData* store = KESTU_NEW(SingleBlockMemoryFileData, MemLabelIdentifier::File, MemLabelIdentifier::File,
        const_cast<uint8_t*>(data), size, false);
    MemoryFile* file = KESTU_NEW(MemoryFile, MemLabelIdentifier::File, MemLabelIdentifier::File, store, kFileRead);
    store->Release();
    FileAccessor accessor;
    if (!accessor.OpenEntry(CreateIFileAdapterEntry(MemLabelIdentifier::File, file, true), kFileRead, 0))
        abort();

    ArchiveDescription description;
    if (ReadArchiveDescription(accessor, 0, description) == 0)
    {
        dynamic_array<uint64_t> uncompressedOffsets, compressedOffsets;
        ComputeArchiveBlockOffsets(description.blocksInfo.blocks, uncompressedOffsets, compressedOffsets);
        if (uncompressedOffsets.size() != description.blocksInfo.blocks.size() + 1)
            abort();
    }
    ArchiveBlocksInfo info;
    accessor.Seek(0, kFileOriginBegin);
    ReadArchiveBlocksInfo(accessor, info);
    ArchiveDirectory directory;
    accessor.Seek(0, kFileOriginBegin);
    ReadLegacyArchiveDirectory(accessor, directory);
    for (const ArchiveNode& node : directory)
    {
        if (node.path.size() > kArchiveMaxPathLength)
            abort();
    }
    accessor.Close();
    return 0;
}
