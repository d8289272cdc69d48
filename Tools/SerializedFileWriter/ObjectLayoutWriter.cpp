#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"

void CopyWrittenBytes(const BlockMemoryCacheWriter& cache, dynamic_array<uint8_t>& output)
{
    const uint64_t length = cache.GetFileLength();
    const size_t at = output.size();
    output.resize_uninitialized(at + size_t(length));
    BlockMemoryCacheWriter& blocks = const_cast<BlockMemoryCacheWriter&>(cache);
    for (uint64_t copied = 0; copied < length;)
    {
        const uint64_t block = copied / BlockMemoryCacheWriter::kBlockSize;
        const uint64_t chunk = length - copied < BlockMemoryCacheWriter::kBlockSize ? length - copied : BlockMemoryCacheWriter::kBlockSize;
        std::memcpy(output.data() + at + copied, blocks.GetBlocks()[block], size_t(chunk));
        copied += chunk;
    }
}

void WriteObjectLayout(Object& object, dynamic_array<uint8_t>& output, uint32_t flags)
{
    BlockMemoryCacheWriter cache(MemLabelIdentifier::Serialization);
    LayoutBinaryWriter writer(flags);
    writer.BeginWriting(cache);
    writer.TransferObject(object);
    writer.CompleteWriting();
    CopyWrittenBytes(cache, output);
}
