#include "Tools/SerializedFileWriter/ContentFileWriter.h"
#include <algorithm>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Utilities/SpookyV2.h"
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

namespace
{
// The script a behaviour names, as a reference from the file being written; false when the
// object is no behaviour or names no script.
bool ContentScriptReference(PersistentManager& manager, Object& object, LocalSerializedObjectIdentifier& script)
{
    if (!object.Is<MonoBehaviour>())
        return false;
    const int32_t scriptID = static_cast<MonoBehaviour&>(object).GetScript().GetInstanceID();
    return scriptID != 0 && manager.InstanceIDToLocalSerializedObjectIdentifier(scriptID, script);
}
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
    // Per type record: made for objects that write their own form (matched by tree alone).
    std::vector<bool> ownForm;
    SerializedFileWriterDesc desc;
    desc.bigEndian = options.bigEndian;
    desc.hasTypeTrees = options.typeTrees;
    desc.engineVersion = options.engineVersion;
    bool ok = true;
    for (const ContentFileObject& entry : sorted)
    {
        Object& object = *entry.object;
        const int32_t classID = object.GetType()->classID;
        // A behaviour's type is its script's: one record per script named.
        int16_t scriptTypeIndex = -1;
        LocalSerializedObjectIdentifier script;
        if (ContentScriptReference(*manager, object, script))
        {
            size_t index = 0;
            while (index < desc.scriptTypes.size() && !(desc.scriptTypes[index] == script))
                ++index;
            if (index == desc.scriptTypes.size())
                desc.scriptTypes.push_back(script);
            scriptTypeIndex = int16_t(index);
        }
        const bool writesOwnForm = entry.writeData != nullptr && entry.tree != nullptr;
        uint32_t typeIndex = 0;
        while (typeIndex < desc.types.size() &&
               (desc.types[typeIndex].classID != classID || desc.types[typeIndex].scriptTypeIndex != scriptTypeIndex || ownForm[typeIndex] != writesOwnForm ||
                   (writesOwnForm && desc.types[typeIndex].tree != entry.tree)))
            ++typeIndex;
        if (typeIndex == desc.types.size())
        {
            SerializedFileWriterType type;
            type.classID = classID;
            type.scriptTypeIndex = scriptTypeIndex;
            if (scriptTypeIndex >= 0)
            {
                const int64_t key[2] = {script.localSerializedFileIndex, script.localIdentifierInFile};
                uint64_t words[2] = {0, 0};
                SpookyHash128(key, sizeof(key), &words[0], &words[1]);
                type.scriptID.hashData.u64[0] = words[0];
                type.scriptID.hashData.u64[1] = words[1];
            }
            if (entry.tree != nullptr)
                type.tree = entry.tree;
            else
            {
                trees.push_back(std::make_unique<TypeTree>(MemLabelIdentifier::TypeTree));
                GenerateTypeTree(object, *trees.back(), treeFlags);
                type.tree = trees.back().get();
            }
            desc.types.push_back(type);
            ownForm.push_back(writesOwnForm);
        }
        data.push_back(std::make_unique<dynamic_array<uint8_t>>(MemLabelIdentifier::Serialization));
        dynamic_array<uint8_t>& bytes = *data.back();
        if (writesOwnForm)
            entry.writeData(object, entry.writeContext, bytes, kTransferPersistentReferences);
        else if (entry.data != nullptr)
            bytes.assign(entry.data->begin(), entry.data->end());
        else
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
