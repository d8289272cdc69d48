// kestu-content-dump <serialized file>...
// Shows what a player data file holds, as the engine's reader sees it: format version, target
// platform, byte order, whether type trees are stored, the type records, the objects in table
// order with their classes and sizes, the script types and the externals. Exit code 0 when
// every file was read, 1 otherwise, 2 without a file.
#include <cinttypes>
#include <cstdio>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// The format version from the header (bytes 8 to 11, big-endian); -1 when unreadable.
int32_t ContentDumpFormatVersion(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return -1;
    uint8_t header[12];
    const bool read = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    std::fclose(file);
    if (!read)
        return -1;
    return int32_t(uint32_t(header[8]) << 24 | uint32_t(header[9]) << 16 | uint32_t(header[10]) << 8 | uint32_t(header[11]));
}

const char* ContentDumpClassName(const SerializedType* type)
{
    return type != nullptr && type->m_Type != nullptr ? type->m_Type->className : "(unknown)";
}

int32_t ContentDumpClassID(const SerializedType* type)
{
    return type != nullptr && type->m_Type != nullptr ? type->m_Type->classID : -1;
}

bool DumpContentFile(const char* path)
{
    SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    const int result = file->InitializeRead(path, nullptr, 64 * 1024, false, 0, 0, -1);
    if (result != kSerializedFileLoadSuccess)
    {
        std::printf("%s: not readable (result %d)\n", path, result);
        file->Release();
        return false;
    }
    std::printf("%s\n", path);
    std::printf("  version %d, target platform %d, %s, type trees %s\n", ContentDumpFormatVersion(path), file->GetTargetPlatform(),
        file->IsBigEndian() ? "big-endian" : "little-endian", file->HasTypeTrees() ? "on" : "off");
    const dynamic_array<SerializedType>& types = file->GetTypes();
    std::printf("  types: %zu\n", types.size());
    for (size_t i = 0; i < types.size(); ++i)
    {
        const SerializedType& type = types[i];
        std::printf("    [%zu] %d %s", i, ContentDumpClassID(&type), ContentDumpClassName(&type));
        if (type.m_ScriptTypeIndex >= 0)
            std::printf(", script type %d", int(type.m_ScriptTypeIndex));
        if (type.m_OldType != nullptr)
            std::printf(", %zu tree nodes", type.m_OldType->GetNodes().size());
        std::printf("\n");
    }
    std::printf("  objects: %zu\n", file->GetObjects().size());
    for (const ObjectEntry& entry : file->GetObjects())
    {
        const SerializedType* type = file->GetObjectType(entry);
        std::printf("    %" PRId64 ": %d %s, %u bytes at %u\n", entry.pathID, ContentDumpClassID(type), ContentDumpClassName(type),
            entry.byteSize, entry.byteStart);
    }
    const dynamic_array<LocalSerializedObjectIdentifier>& scripts = file->GetScriptTypes();
    std::printf("  script types: %zu\n", scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        std::printf("    [%zu] file %d, path ID %" PRId64 "\n", i, scripts[i].localSerializedFileIndex, scripts[i].localIdentifierInFile);
    std::printf("  externals: %zu\n", file->GetExternalCount());
    for (size_t i = 0; i < file->GetExternalCount(); ++i)
        std::printf("    [%zu] \"%s\"\n", i + 1, file->GetExternal(i).pathName.c_str());
    file->Release();
    return true;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <serialized file>...\n", argv[0]);
        return 2;
    }
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    CreateAsyncReadManager();
    bool all = true;
    for (int i = 1; i < argc; ++i)
        all = DumpContentFile(argv[i]) && all;
    DestroyAsyncReadManager();
    RuntimeCleanup();
    return all ? 0 : 1;
}
