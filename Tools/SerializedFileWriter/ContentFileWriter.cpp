#include "Tools/SerializedFileWriter/ContentFileWriter.h"
#include <algorithm>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/TypeTreeByteSwapper.h"

Object* ProduceContentObject(const TypeRecord* type, const char* registeredPath, int64_t localID)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const int32_t instanceID = manager->GetInstanceIDFromPathAndLocalID(registeredPath, localID);
    if (instanceID == 0)
        return nullptr;
    return ProduceObject(nullptr, type, instanceID, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
}

bool WriteContentFile(const char* registeredPath, const char* outputPath, const ContentFileObject* objects, size_t count,
    const ContentFileOptions& options)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
    {
        ErrorString("Content files are written through the persistent manager.");
        return false;
    }
    std::vector<ContentFileObject> sorted(objects, objects + count);
    std::sort(sorted.begin(), sorted.end(), [](const ContentFileObject& a, const ContentFileObject& b) { return a.localID < b.localID; });

    const int32_t fileIndex = manager->FindOrInsertPathLowercase(registeredPath, true);
    manager->SetActiveWriteNameSpace(fileIndex);

    // The trees the reader generates carry the file's options and the comparison bit.
    const uint32_t treeFlags = uint32_t(kSerializedFileAlwaysOption) | uint32_t(kTransferCompareStoredTree);
    std::vector<std::unique_ptr<TypeTree>> trees;
    std::vector<std::unique_ptr<dynamic_array<uint8_t>>> data;
    SerializedFileWriterDesc desc;
    desc.bigEndian = options.bigEndian;
    desc.hasTypeTrees = options.typeTrees;
    bool ok = true;
    for (const ContentFileObject& entry : sorted)
    {
        Object& object = *entry.object;
        const int32_t classID = object.GetType()->classID;
        uint32_t typeIndex = 0;
        while (typeIndex < desc.types.size() && desc.types[typeIndex].classID != classID)
            ++typeIndex;
        if (typeIndex == desc.types.size())
        {
            trees.push_back(std::make_unique<TypeTree>(MemLabelIdentifier::TypeTree));
            GenerateTypeTree(object, *trees.back(), treeFlags);
            SerializedFileWriterType type;
            type.classID = classID;
            type.tree = trees.back().get();
            desc.types.push_back(type);
        }
        data.push_back(std::make_unique<dynamic_array<uint8_t>>(MemLabelIdentifier::Serialization));
        dynamic_array<uint8_t>& bytes = *data.back();
        WriteObjectLayout(object, bytes, kTransferPersistentReferences);
        if (options.bigEndian && !SwapObjectByteOrder(*desc.types[typeIndex].tree, bytes.data(), bytes.size()))
        {
            ErrorStringMsg("The data of object %lld does not follow its type tree.", (long long)entry.localID);
            ok = false;
        }
        SerializedFileWriterObject written;
        written.pathID = entry.localID;
        written.typeID = typeIndex;
        written.data = bytes.data();
        written.size = uint32_t(bytes.size());
        desc.objects.push_back(written);
    }
    manager->GetWriteNameSpaceExternals(fileIndex, desc.externals);
    manager->SetActiveWriteNameSpace(-1);
    return ok && WriteSerializedFileToPath(desc, outputPath);
}
