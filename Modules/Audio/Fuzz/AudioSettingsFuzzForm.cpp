#include "Modules/Audio/Fuzz/AudioSettingsFuzzForm.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Testing/FuzzTarget.h"

bool ReadAudioSettingsLayout(const uint8_t* data, size_t size, AudioManager& manager)
{
    // One block holding the data and a spare byte: a reader block is never empty.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, size, bytes.size());
    LayoutBinaryReader reader;
    reader.BeginReading(cacher, 0, size);
    manager.Transfer(reader);
    const bool inBounds = !reader.GetCachedReader().IsOutOfBounds();
    return reader.EndReading() == size && inBounds;
}

std::vector<uint8_t> WriteAudioSettingsLayout(AudioManager& manager)
{
    BlockMemoryCacheWriter cacher(MemLabelIdentifier::TempAlloc);
    LayoutBinaryWriter writer;
    writer.BeginWriting(cacher);
    manager.Transfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> bytes(size_t(cacher.GetFileLength()));
    for (size_t at = 0; at < bytes.size(); at += BlockMemoryCacheWriter::kBlockSize)
    {
        const size_t count = bytes.size() - at < BlockMemoryCacheWriter::kBlockSize ? bytes.size() - at : BlockMemoryCacheWriter::kBlockSize;
        std::memcpy(bytes.data() + at, cacher.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize], count);
    }
    return bytes;
}

void InitializeAudioSettingsFuzzing()
{
    InitializeFuzzTarget();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    setenv("KESTU_FMOD_OUTPUT", "nosound_nrt", 1);
}
