// kestu-content-dump <data file>...
// Shows what a player data file holds, as the engine's reader sees it. A serialized file: format
// version, target platform, byte order, whether type trees are stored, the type records, the
// objects in table order with their classes, sizes and names, the script types, the externals,
// and, where a type tree describes an object, its field values. An archive ("data.kestu3d"):
// its entries, then each entry that is a serialized file as above. Anything else is named for
// what it is: missing, a folder, empty, or no data file. Exit code 0 when every file was read,
// 1 otherwise, 2 for a bad command line.
#include <sys/stat.h>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Streaming/ArchiveFormat.h"
#include "Runtime/Streaming/ArchiveStorageReader.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/Common/ToolUsage.h"

namespace
{
constexpr const char* kContentDumpUsage = "<serialized file or data.kestu3d>...";
// Array elements and string characters shown before the rest is summarised.
constexpr uint32_t kShownElements = 8;
constexpr size_t kShownCharacters = 64;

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

// Reads an object's bytes as its type tree lays them out, printing one line per value.
class TypeTreeValuePrinter
{
public:
    TypeTreeValuePrinter(const std::vector<uint8_t>& bytes, bool bigEndian) : m_Bytes(bytes), m_BigEndian(bigEndian) {}

    // The top-level "m_Name" string of an object, when it has one.
    static bool FindName(const TypeTree& tree, const std::vector<uint8_t>& bytes, bool bigEndian, std::string& name)
    {
        TypeTreeValuePrinter reader(bytes, bigEndian);
        reader.m_Quiet = true;
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull() && reader.m_Ok; child = child.Next())
        {
            if (std::strcmp(child.Name(), "m_Name") == 0 && std::strcmp(child.Type(), "string") == 0)
                return reader.ReadString(child, name);
            reader.Value(child, std::string());
        }
        return false;
    }

    // False when the data ended before the tree did.
    bool PrintFields(const TypeTree& tree)
    {
        for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull() && m_Ok; child = child.Next())
            Value(child, child.Name());
        return m_Ok;
    }

private:
    bool Take(size_t size, const uint8_t*& at)
    {
        if (!m_Ok || size > m_Bytes.size() - m_Position)
        {
            m_Ok = false;
            return false;
        }
        at = m_Bytes.data() + m_Position;
        m_Position += size;
        return true;
    }
    uint64_t Unsigned(const uint8_t* at, size_t size) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= uint64_t(at[m_BigEndian ? size - 1 - i : i]) << (8 * i);
        return value;
    }
    void Align(const TypeTreeIterator& node)
    {
        if ((node.GetNode().m_MetaFlag & kTypeTreeMetaAlign) != 0)
            m_Position = std::min(m_Bytes.size(), (m_Position + 3) & ~size_t(3));
    }
    void Print(const std::string& path, const std::string& text)
    {
        if (!m_Quiet)
            std::printf("      %s: %s\n", path.c_str(), text.c_str());
    }

    bool ReadString(const TypeTreeIterator& node, std::string& text)
    {
        const uint8_t* at = nullptr;
        if (!Take(4, at))
            return false;
        const uint64_t length = Unsigned(at, 4);
        if (!Take(size_t(length), at))
            return false;
        text.assign(reinterpret_cast<const char*>(at), size_t(length));
        TypeTreeIterator array = node.Children();
        if (!array.IsNull())
            Align(array);
        Align(node);
        return true;
    }

    std::string Primitive(const char* type, const uint8_t* at, size_t size) const
    {
        char text[64];
        const uint64_t bits = Unsigned(at, size);
        if (std::strcmp(type, "float") == 0 && size == 4)
        {
            float value;
            const uint32_t word = uint32_t(bits);
            std::memcpy(&value, &word, 4);
            std::snprintf(text, sizeof(text), "%g", double(value));
        }
        else if (std::strcmp(type, "double") == 0 && size == 8)
        {
            double value;
            std::memcpy(&value, &bits, 8);
            std::snprintf(text, sizeof(text), "%g", value);
        }
        else if (std::strcmp(type, "bool") == 0)
            std::snprintf(text, sizeof(text), "%s", bits != 0 ? "true" : "false");
        else if (type[0] == 'U' || std::strcmp(type, "char") == 0 || std::strcmp(type, "unsigned int") == 0)
            std::snprintf(text, sizeof(text), "%" PRIu64, bits);
        else
        {
            // Signed: extend the sign of a narrower value.
            const int64_t value = size < 8 && (bits >> (8 * size - 1)) != 0 ? int64_t(bits | (~uint64_t(0) << (8 * size))) : int64_t(bits);
            std::snprintf(text, sizeof(text), "%" PRId64, value);
        }
        return text;
    }

    void Value(const TypeTreeIterator& node, const std::string& path)
    {
        if (!m_Ok)
            return;
        const TypeTreeNode& record = node.GetNode();
        const char* type = node.Type();
        TypeTreeIterator first = node.Children();
        if (std::strcmp(type, "string") == 0)
        {
            std::string text;
            if (ReadString(node, text))
                Print(path, "\"" + (text.size() > kShownCharacters ? text.substr(0, kShownCharacters) + "..." : text) + "\"");
            return;
        }
        if (std::strncmp(type, "PPtr<", 5) == 0 && !first.IsNull() && !first.Next().IsNull())
        {
            // A reference: its file index and path ID on one line.
            const TypeTreeIterator pathID = first.Next();
            const uint8_t* fileAt = nullptr;
            const uint8_t* pathAt = nullptr;
            const int32_t pathSize = pathID.GetNode().m_ByteSize;
            if (first.GetNode().m_ByteSize == 4 && (pathSize == 4 || pathSize == 8) && Take(4, fileAt) && Take(size_t(pathSize), pathAt))
                Print(path, "file " + Primitive("int", fileAt, 4) + ", path ID " + Primitive("SInt64", pathAt, size_t(pathSize)));
            else
                m_Ok = false;
            Align(node);
            return;
        }
        if (record.m_IsArray != 0 && !first.IsNull())
        {
            const uint8_t* at = nullptr;
            if (!Take(4, at))
                return;
            const uint64_t count = Unsigned(at, 4);
            Print(path, "[" + std::to_string(count) + "]");
            TypeTreeIterator element = first.Next();
            if (element.IsNull())
                return;
            const int32_t elementSize = element.GetNode().m_ByteSize;
            for (uint64_t i = 0; i < count && m_Ok; ++i)
            {
                // Elements past the shown ones are skipped whole when their size is fixed.
                if (i >= kShownElements && elementSize > 0 && element.Children().IsNull())
                {
                    const uint64_t rest = (count - i) * uint64_t(elementSize);
                    if (rest > m_Bytes.size() - m_Position)
                        m_Ok = false;
                    else
                        m_Position += size_t(rest);
                    break;
                }
                const bool quiet = m_Quiet;
                m_Quiet = quiet || i >= kShownElements;
                Value(element, path + "[" + std::to_string(i) + "]");
                m_Quiet = quiet;
            }
            Align(node);
            return;
        }
        if (first.IsNull())
        {
            const uint8_t* at = nullptr;
            if (record.m_ByteSize <= 0 || record.m_ByteSize > 8 || !Take(size_t(record.m_ByteSize), at))
            {
                m_Ok = m_Ok && record.m_ByteSize == 0;
                return;
            }
            Print(path, Primitive(type, at, size_t(record.m_ByteSize)));
            Align(node);
            return;
        }
        // A container's one "Array" child stands for the container itself.
        for (TypeTreeIterator child = first; !child.IsNull() && m_Ok; child = child.Next())
        {
            const bool containerArray = child.GetNode().m_IsArray != 0 && std::strcmp(child.Name(), "Array") == 0;
            Value(child, containerArray ? path : path + "." + child.Name());
        }
        Align(node);
    }

    const std::vector<uint8_t>& m_Bytes;
    bool m_BigEndian;
    size_t m_Position = 0;
    bool m_Ok = true;
    bool m_Quiet = false;
};

bool ReadObjectBytes(const char* path, const ObjectEntry& entry, std::vector<uint8_t>& bytes)
{
    bytes.resize(entry.byteSize);
    return entry.byteSize == 0 || ReadFromFileAtPath(path, bytes.data(), entry.byteStart, entry.byteSize);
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
    std::vector<uint8_t> bytes;
    for (const ObjectEntry& entry : file->GetObjects())
    {
        const SerializedType* type = file->GetObjectType(entry);
        std::printf("    %" PRId64 ": %d %s, %u bytes at %u", entry.pathID, ContentDumpClassID(type), ContentDumpClassName(type), entry.byteSize,
            entry.byteStart);
        std::string name;
        if (type != nullptr && type->m_OldType != nullptr && ReadObjectBytes(path, entry, bytes) &&
            TypeTreeValuePrinter::FindName(*type->m_OldType, bytes, file->IsBigEndian(), name) && !name.empty())
            std::printf(", \"%s\"", name.c_str());
        std::printf("\n");
    }
    const dynamic_array<LocalSerializedObjectIdentifier>& scripts = file->GetScriptTypes();
    std::printf("  script types: %zu\n", scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        std::printf("    [%zu] file %d, path ID %" PRId64 "\n", i, scripts[i].localSerializedFileIndex, scripts[i].localIdentifierInFile);
    std::printf("  externals: %zu\n", file->GetExternalCount());
    for (size_t i = 0; i < file->GetExternalCount(); ++i)
        std::printf("    [%zu] \"%s\"\n", i + 1, file->GetExternal(i).pathName.c_str());
    if (file->HasTypeTrees())
    {
        std::printf("  values:\n");
        for (const ObjectEntry& entry : file->GetObjects())
        {
            const SerializedType* type = file->GetObjectType(entry);
            if (type == nullptr || type->m_OldType == nullptr)
                continue;
            std::printf("    %" PRId64 ": %s\n", entry.pathID, ContentDumpClassName(type));
            TypeTreeValuePrinter printer(bytes, file->IsBigEndian());
            if (!ReadObjectBytes(path, entry, bytes) || !printer.PrintFields(*type->m_OldType))
                std::printf("      (the object's bytes end before its type tree does)\n");
        }
    }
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
