// Fuzz target of the serialized-file reader: any bytes are opened as a serialized file (header,
// metadata, type trees, object table, script types, externals). What an accepted file describes
// is then used: every type tree is walked and compared, every object's range is read through a
// cached stream, and old-format script references are looked up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/CachedStreamReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/FuzzTarget.h"

namespace
{
std::string s_Path;

void WalkTree(const TypeTreeIterator& node, uint32_t& checksum)
{
    for (const char* text : {node.Name(), node.Type()})
        checksum += uint32_t(std::strlen(text));
    checksum += uint32_t(node.GetByteOffset());
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
    {
        if (child.Father() != node)
            abort(); // the navigation disagrees with itself
        WalkTree(child, checksum);
    }
}

void UseFile(SerializedFile& file)
{
    uint32_t checksum = 0;
    for (const SerializedType& type : file.GetTypes())
    {
        if (type.m_OldType == nullptr)
            continue;
        if (!TypeTree::Equal(type.m_OldType->Root(), type.m_OldType->Root()))
            abort(); // a tree differs from itself
        WalkTree(type.m_OldType->Root(), checksum);
        checksum += uint32_t(type.m_OldType->Root().Last().GetIndex());
    }
    CacheReaderBase& cacher = *file.GetReader();
    for (const ObjectEntry& entry : file.GetObjects())
    {
        if (file.FindObjectEntry(entry.pathID) == nullptr)
            checksum += 1; // unsorted tables are allowed; look-ups then miss
        const SerializedType* type = file.GetObjectType(entry);
        if (type != nullptr && type->m_OldType != nullptr)
        {
            LocalSerializedObjectIdentifier script;
            if (SerializedFile::GetScriptReference(*type->m_OldType, file.GetStartOffset() + entry.byteStart, entry.byteSize, cacher,
                    file.IsBigEndian(), script))
                checksum += uint32_t(script.localIdentifierInFile);
        }
        CachedStreamReader reader;
        reader.InitRead(cacher, file.GetStartOffset() + uint64_t(entry.byteStart), entry.byteSize);
        uint8_t bytes[64];
        const uint64_t head = entry.byteSize < sizeof(bytes) ? entry.byteSize : sizeof(bytes);
        reader.Read(bytes, head);
        for (uint64_t i = 0; i < head; ++i)
            checksum += bytes[i];
        if (reader.End() != file.GetStartOffset() + uint64_t(entry.byteStart) + head)
            abort(); // a range the metadata accepted could not be read
    }
    for (size_t i = 0; i < file.GetExternalCount(); ++i)
        checksum += uint32_t(file.GetExternal(i).pathName.size());
    if (checksum == 0xFFFFFFFFu)
        fprintf(stderr, " ");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitializeFuzzTarget();
    CreateAsyncReadManager();
    // Every input becomes a file: a memory-backed folder keeps that cheap.
    const char* tmp = getenv("TMPDIR");
    const char* folder = tmp != nullptr && *tmp != 0 ? tmp : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    std::string pattern = std::string(folder) + "/kestu-fuzz-serialized-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd == -1)
        abort();
    close(fd);
    s_Path = pattern;
    atexit([] { unlink(s_Path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = fopen(s_Path.c_str(), "wb");
    if (out == nullptr)
        abort();
    if (size != 0 && fwrite(data, 1, size, out) != size)
        abort();
    fclose(out);

    SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    // The options of the built-in resources skip the engine-version check of files without
    // type trees, so that their object tables are reached too.
    const uint32_t options = size != 0 && (data[size - 1] & 1) != 0 ? kSerializedFileBuiltinResources : 0;
    if (file->InitializeRead(s_Path.c_str(), nullptr, 7168, false, options, 0, -1) == 0)
        UseFile(*file);
    file->Release();
    ClearLogMessageOnceSet();
    return 0;
}
