// kestu-content-dump <data file>...
// Shows what a player data file holds, as the engine's reader sees it. A serialized file: format
// version, target platform, byte order, whether type trees are stored, the type records, the
// objects in table order with their classes, sizes and names, the script types and the
// externals; a little-endian file with type trees then shows its objects' values: each object
// with its name (a component with its game object's, a behaviour with its script class, looked
// up in the file that holds the script), then its fields. An archive ("data.kestu3d"): its
// entries, then each entry that is a serialized file as above. Anything else is named for what it
// is: missing, a folder, empty, or no data file. A shader's parsed form is shown as the engine reads
// it (ShaderSummary.h). Exit code 0 when every file was read, 1
// otherwise, 2 for a bad command line.
#include <sys/stat.h>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Streaming/ArchiveStorageReader.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/Common/ToolUsage.h"
#include "Tools/ContentDump/ObjectValues.h"
#include "Tools/ContentDump/ShaderSummary.h"

namespace
{
constexpr const char* kContentDumpUsage = "<serialized file or data.kestu3d>...";

const char* ContentDumpClassName(const SerializedType* type)
{
    return type != nullptr && type->m_Type != nullptr ? type->m_Type->className : "(unknown)";
}

int32_t ContentDumpClassID(const SerializedType* type)
{
    return type != nullptr && type->m_Type != nullptr ? type->m_Type->classID : -1;
}

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// What the first bytes of a file make of it.
enum class ContentKind
{
    kSerializedFile,
    kArchive,
    kOther,
};

ContentKind ClassifyContent(const uint8_t* header, size_t length, uint64_t fileSize, int32_t& version)
{
    version = -1;
    for (const char* signature : {kArchiveSignatureFS, kArchiveSignatureRaw, kArchiveSignatureWeb, kArchiveSignatureArchive})
    {
        const size_t size = std::strlen(signature) + 1;
        if (length >= size && std::memcmp(header, signature, size) == 0)
            return ContentKind::kArchive;
    }
    // A serialized file's 20-byte header: metadata size, file size, format version, data offset
    // (big-endian); up to version 21 the file size is the file's own.
    if (length < 20)
        return ContentKind::kOther;
    version = int32_t(ReadBigEndian32(header + 8));
    if (version < 1 || version > 40)
        return ContentKind::kOther;
    if (version < 22 && (ReadBigEndian32(header + 4) != fileSize || ReadBigEndian32(header + 12) > fileSize))
        return ContentKind::kOther;
    return ContentKind::kSerializedFile;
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
        // A shader's parsed form is shown as the engine reads it.
        const SerializedType* type = file.GetObjectType(entry);
        if (type == nullptr || type->m_Type != TypeOf<Shader>() || !PrintShaderSummary(file, entry, value, 6))
            PrintObjectValues(value, 6);
    }
}

bool DumpSerializedFile(const char* path, int32_t version)
{
    SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    const int result = file->InitializeRead(path, nullptr, 64 * 1024, false, 0, 0, -1);
    if (result != kSerializedFileLoadSuccess)
    {
        std::printf("%s: a serialized file of format version %d that this engine cannot read (result %d)\n", path, version, result);
        file->Release();
        return false;
    }
    std::printf("%s\n", path);
    std::printf("  version %d, target platform %d, %s, type trees %s\n", version, file->GetTargetPlatform(),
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
        std::printf("    %" PRId64 ": %d %s, %u bytes at %u", entry.pathID, ContentDumpClassID(type), ContentDumpClassName(type), entry.byteSize,
            entry.byteStart);
        ObjectValue value;
        const ObjectValue* name = ReadEntryValues(*file, entry, value) ? value.Child("m_Name") : nullptr;
        if (name != nullptr && !name->Text().empty())
            std::printf(", \"%s\"", name->Text().c_str());
        std::printf("\n");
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

bool DumpContentFile(const char* path, bool inArchive);

// The archive's entries, then each one's content read through the engine's file system, where the
// archive serves its folder's files as the player sees them.
bool DumpArchive(const char* path)
{
    const basic_string absolute = PathToAbsolute(path);
    ArchiveStorageReader* reader = KESTU_NEW(ArchiveStorageReader, MemLabelIdentifier::File, MemLabelIdentifier::File);
    if (reader->Open(FileEntryData(absolute.c_str()), 0, true, true) != 0)
    {
        std::printf("%s: an archive that cannot be read\n", path);
        reader->Release();
        return false;
    }
    const ArchiveDirectory& directory = reader->GetDirectory();
    std::printf("%s\n", path);
    std::printf("  archive, %zu entries\n", directory.size());
    std::vector<std::string> entries;
    for (const ArchiveNode& node : directory)
    {
        std::printf("    \"%s\", %" PRIu64 " bytes\n", node.path.c_str(), node.size);
        entries.push_back(node.path.c_str());
    }
    reader->Release();
    const basic_string folder = DeleteLastPathNameComponent(absolute.c_str());
    if (!GetFileSystem().InstallPlayerDataArchive(folder.c_str(), absolute.c_str()))
    {
        std::printf("%s: the archive's entries cannot be mounted\n", path);
        return false;
    }
    bool all = true;
    for (const std::string& entry : entries)
        all = DumpContentFile(AppendPathName(folder.c_str(), entry.c_str()).c_str(), true) && all;
    return all;
}

bool DumpContentFile(const char* path, bool inArchive)
{
    struct stat status;
    if (!inArchive && stat(path, &status) != 0)
    {
        std::printf("%s: no such file\n", path);
        return false;
    }
    if (!inArchive && S_ISDIR(status.st_mode))
    {
        std::printf("%s: a folder, not a data file\n", path);
        return false;
    }
    const uint64_t size = GetFileLengthAtPath(path);
    if (size == 0)
    {
        std::printf("%s: empty\n", path);
        return false;
    }
    uint8_t header[32] = {};
    const size_t headerSize = size_t(std::min<uint64_t>(size, sizeof(header)));
    if (!ReadFromFileAtPath(path, header, 0, headerSize))
    {
        std::printf("%s: cannot be read\n", path);
        return false;
    }
    int32_t version = -1;
    switch (ClassifyContent(header, headerSize, size, version))
    {
        case ContentKind::kArchive:
            if (inArchive)
            {
                std::printf("%s: an archive inside an archive, not shown\n", path);
                return true;
            }
            return DumpArchive(path);
        case ContentKind::kSerializedFile:
            return DumpSerializedFile(path, version);
        case ContentKind::kOther:
            break;
    }
    if (headerSize >= 2 && header[0] == 'M' && header[1] == 'Z')
        std::printf("%s: a program or managed assembly, not a data file\n", path);
    else
        std::printf("%s: neither a serialized file nor an archive (%" PRIu64 " bytes)\n", path, size);
    return false;
}
}

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kContentDumpUsage,
            "Shows each file: a serialized file's types, objects, scripts, externals and, where type trees are stored, every field's "
            "name and value; an archive's entries.\nExit status: 0 when every file was shown, 1 when one is no data file, 2 for a wrong "
            "command line.");
    if (argc < 2)
        return ToolUsageError(argv[0], kContentDumpUsage, "a data file to show is missing");
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] == '-' && argv[i][1] != 0)
            return ToolUsageError(argv[0], kContentDumpUsage, "unknown option '%s'", argv[i]);
    }
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    CreateAsyncReadManager();
    bool all = true;
    for (int i = 1; i < argc; ++i)
        all = DumpContentFile(argv[i], false) && all;
    DestroyAsyncReadManager();
    RuntimeCleanup();
    return all ? 0 : 1;
}
