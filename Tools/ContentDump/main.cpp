// kestu-content-dump <serialized file>...
// Shows what a player data file holds, as the engine's reader sees it: format version, target
// platform, byte order, whether type trees are stored, the type records, the objects in table
// order with their classes and sizes, the script types and the externals. A little-endian file
// with type trees then shows its objects' values: each object with its name (a component with
// its game object's, a behaviour with its script class, looked up in the file that holds the
// script), then its fields. Exit code 0 when every file was read, 1 otherwise, 2 without a file.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/ContentDump/ObjectValues.h"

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

// The values of an object of the file: false without type tree or when its data does not
// follow it.
bool ReadEntryValues(SerializedFile& file, const ObjectEntry& entry, ObjectValue& values)
{
    const SerializedType* type = file.GetObjectType(entry);
    if (type == nullptr || type->m_OldType == nullptr || file.IsBigEndian() || file.GetReader() == nullptr)
        return false;
    std::vector<uint8_t> data(entry.byteSize);
    if (!file.GetReader()->DirectRead(data.data(), uint64_t(file.GetStartOffset()) + entry.byteStart, entry.byteSize))
        return false;
    return ReadObjectValues(*type->m_OldType, data.data(), data.size(), values);
}

std::string FolderOf(const char* path)
{
    const std::string text(path);
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

// "Namespace.Class (Assembly.dll)" of the script an object of another file of the folder is.
std::string ExternalScriptName(const std::string& path, int64_t pathID)
{
    SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    std::string name;
    if (file->InitializeRead(path.c_str(), nullptr, 64 * 1024, false, 0, 0, -1) == kSerializedFileLoadSuccess)
    {
        for (const ObjectEntry& entry : file->GetObjects())
        {
            ObjectValue script;
            if (entry.pathID != pathID || !ReadEntryValues(*file, entry, script))
                continue;
            const ObjectValue* className = script.Child("m_ClassName");
            const ObjectValue* nameSpace = script.Child("m_Namespace");
            const ObjectValue* assembly = script.Child("m_AssemblyName");
            if (className == nullptr)
                break;
            name = (nameSpace != nullptr && !nameSpace->Text().empty() ? nameSpace->Text() + "." : std::string()) + className->Text();
            if (assembly != nullptr)
                name += " (" + assembly->Text() + ")";
        }
    }
    file->Release();
    return name;
}

// Every object's values, headed by its name: a component's game object, a behaviour's script.
void DumpContentValues(const char* path, SerializedFile& file)
{
    std::map<int64_t, ObjectValue> values;
    for (const ObjectEntry& entry : file.GetObjects())
    {
        ObjectValue value;
        if (ReadEntryValues(file, entry, value))
            values[entry.pathID] = std::move(value);
    }
    std::printf("  values:\n");
    for (const ObjectEntry& entry : file.GetObjects())
    {
        std::printf("    %" PRId64 ": %s", entry.pathID, ContentDumpClassName(file.GetObjectType(entry)));
        const auto found = values.find(entry.pathID);
        if (found == values.end())
        {
            std::printf(", values do not follow the type tree\n");
            continue;
        }
        const ObjectValue& value = found->second;
        const ObjectValue* name = value.Child("m_Name");
        if (name != nullptr && !name->Text().empty())
            std::printf(" \"%s\"", name->Text().c_str());
        int32_t fileIndex = 0;
        int64_t pathID = 0;
        const ObjectValue* owner = value.Child("m_GameObject");
        if (owner != nullptr && owner->Reference(fileIndex, pathID) && fileIndex == 0 && values.count(pathID) != 0)
        {
            const ObjectValue* ownerName = values[pathID].Child("m_Name");
            std::printf(" of \"%s\"", ownerName != nullptr ? ownerName->Text().c_str() : "");
        }
        const ObjectValue* script = value.Child("m_Script");
        if (script != nullptr && script->Reference(fileIndex, pathID) && fileIndex > 0 && size_t(fileIndex) <= file.GetExternalCount())
        {
            const std::string scriptName = ExternalScriptName(FolderOf(path) + "/" + file.GetExternal(size_t(fileIndex - 1)).pathName.c_str(), pathID);
            if (!scriptName.empty())
                std::printf(", script %s", scriptName.c_str());
        }
        std::printf("\n");
        PrintObjectValues(value, 6);
    }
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
    if (file->HasTypeTrees() && !file->IsBigEndian())
        DumpContentValues(path, *file);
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
