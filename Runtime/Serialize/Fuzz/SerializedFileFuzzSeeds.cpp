// Writes the seed corpus of the serialized-file fuzz target with the project's own writer: one
// small file per format layout (versions 17, 16, 15, 14, 12, 10, 9, 8, 5 and 2), in both byte
// orders where it matters, with and without type trees, with script types and externals.
// Usage: kestu_fuzz_serialized_file_metadata_seeds <corpus folder>
#include <cstdio>
#include <cstring>
#include <string>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Base { m_GameObject: PPtr (8), m_Enabled: UInt8 (aligned), m_Script: PPtr (8), m_Name: string }
void BuildTree(TypeTree& tree)
{
    tree.SetType(tree.Root(), "MonoBehaviour");
    tree.SetName(tree.Root(), "Base");
    struct Field
    {
        const char* type;
        const char* name;
        int32_t size;
        uint32_t meta;
    } fields[] = {{"PPtr<GameObject>", "m_GameObject", 8, 0}, {"UInt8", "m_Enabled", 1, kTypeTreeMetaAlign},
        {"PPtr<MonoScript>", "m_Script", 8, 0}, {"string", "m_Name", -1, 0}};
    for (const Field& field : fields)
    {
        TypeTreeIterator node = tree.AddChildNode(tree.Root());
        tree.SetType(node, field.type);
        tree.SetName(node, field.name);
        tree.GetNode(node.GetIndex()).m_ByteSize = field.size;
        tree.GetNode(node.GetIndex()).m_MetaFlag = field.meta;
    }
    TypeTreeIterator array = tree.AddChildNode(TypeTreeIterator(&tree, 4));
    tree.SetType(array, "Array");
    tree.SetName(array, "Array");
    tree.GetNode(array.GetIndex()).m_IsArray = 1;
    TypeTreeIterator size = tree.AddChildNode(array);
    tree.SetType(size, "int");
    tree.SetName(size, "size");
    tree.GetNode(size.GetIndex()).m_ByteSize = 4;
    TypeTreeIterator data = tree.AddChildNode(array);
    tree.SetType(data, "char");
    tree.SetName(data, "data");
    tree.GetNode(data.GetIndex()).m_ByteSize = 1;
    TypeTreeIterator own = tree.AddChildNode(tree.Root());
    tree.SetType(own, "Vector3f");
    tree.SetName(own, "m_OwnField");
    tree.GetNode(own.GetIndex()).m_ByteSize = 12;
}

void PutWord(std::string& out, int32_t value, bool bigEndian)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4);
    if (bigEndian)
        std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

bool WriteSeed(const std::string& folder, uint32_t version, bool bigEndian, bool typeTrees, const TypeTree& tree)
{
    std::string objects[3];
    for (int i = 0; i < 3; ++i)
    {
        PutWord(objects[i], 0, bigEndian);
        PutWord(objects[i], 5 + i, bigEndian);
        objects[i] += std::string("\x01\0\0\0", 4);
        PutWord(objects[i], i == 1 ? 1 : 0, bigEndian); // m_Script file index
        PutWord(objects[i], 11 + i % 2, bigEndian);     // m_Script path ID
        PutWord(objects[i], 3, bigEndian);
        objects[i] += "abc";
        objects[i] += std::string(1 + i, '\0');
    }

    SerializedFileWriterDesc desc;
    desc.version = version;
    desc.bigEndian = bigEndian;
    desc.hasTypeTrees = typeTrees;
    const int32_t classes[2] = {114, 1};
    for (int32_t classID : classes)
    {
        SerializedFileWriterType& type = desc.types.push_back();
        type = SerializedFileWriterType();
        type.classID = classID;
        type.scriptTypeIndex = classID == 114 ? 0 : -1;
        type.scriptID = Hash128(0x1234, 0x5678);
        type.oldTypeHash = Hash128(0x9ABC, 0xDEF0);
        type.tree = &tree;
    }
    for (int i = 0; i < 3; ++i)
    {
        SerializedFileWriterObject& object = desc.objects.push_back();
        object = SerializedFileWriterObject();
        object.pathID = version >= 14 ? (int64_t(i) << 33) + i + 1 : i + 1;
        object.typeID = version >= 16 ? uint32_t(i == 2) : uint32_t(classes[i == 2]);
        object.classID = int16_t(classes[i == 2]);
        object.scriptTypeIndex = int16_t(i == 2 ? -1 : 0);
        object.data = objects[i].data();
        object.size = uint32_t(objects[i].size());
    }
    if (version >= 11)
        desc.scriptTypes.push_back(LocalSerializedObjectIdentifier{1, 11});
    FileIdentifier& external = desc.externals.push_back();
    external = FileIdentifier();
    external.pathName = kBuiltinResourcesPath;
    external.type = 3;
    external.guid = kBuiltinResourcesGUID;
    desc.userInformation = "seed";

    char name[64];
    snprintf(name, sizeof(name), "/v%u_%s_%s", version, bigEndian ? "big" : "little", typeTrees ? "trees" : "plain");
    return WriteSerializedFileToPath(desc, (folder + name).c_str());
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    RuntimeInitialize();
    bool ok = true;
    {
        TypeTree tree(MemLabelIdentifier::TypeTree);
        BuildTree(tree);
        for (uint32_t version : {17u, 16u, 15u, 14u, 12u, 10u, 9u, 8u, 5u, 2u})
        {
            for (bool bigEndian : {false, true})
            {
                ok = WriteSeed(argv[1], version, bigEndian, true, tree) && ok;
                if (version >= 13)
                    ok = WriteSeed(argv[1], version, bigEndian, false, tree) && ok;
            }
        }
    }
    RuntimeCleanup();
    return ok ? 0 : 1;
}
