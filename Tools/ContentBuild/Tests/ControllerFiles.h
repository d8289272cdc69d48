// Controller assets through files as the game loads them: a path-name manager and the read
// manager for a test's lifetime, the controller compiler, and the content file writer.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Testing/WholeFile.h"
#include "Tools/ContentBuild/ContentObjects.h"
#include "Tools/ContentBuild/ControllerCompiler.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

// A path-name manager and the read manager for a test's lifetime; every controller made or
// loaded through it is destroyed at the end.
class ControllerFiles
{
public:
    ControllerFiles() : m_Previous(GetPersistentManagerPtr())
    {
        // Every class of the build, once: a test that narrowed the module selection (to the
        // shader classes, say) and made the first of these would otherwise leave the later
        // ones without the animation classes.
        static const bool s_Registered = [] {
            ResetTestModuleSelection();
            RegisterAllClasses();
            GetTypeRegistry().InitializeAllTypes();
            return true;
        }();
        (void)s_Registered;
        m_CreatedReads = GetAsyncReadManagerPtr() == nullptr;
        if (m_CreatedReads)
            CreateAsyncReadManager();
        m_Manager = KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager);
        SetPersistentManager(m_Manager);
        m_Before = LiveObjectIDs();
    }
    ~ControllerFiles()
    {
        // A file loaded completely brings all its objects: they go too, or the next manager's
        // instance IDs would clash with theirs.
        for (int32_t id : LiveObjectIDs())
        {
            const Object* object = InstanceIDMapFind(id);
            if (object != nullptr && object->IsPersistent() && std::find(m_Before.begin(), m_Before.end(), id) == m_Before.end() &&
                std::find(m_Objects.begin(), m_Objects.end(), id) == m_Objects.end())
                m_Objects.push_back(id);
        }
        DestroyContentObjects(m_Objects);
        SetPersistentManager(m_Previous);
        KESTU_DELETE(m_Manager, MemLabelIdentifier::Manager);
        if (m_CreatedReads)
            DestroyAsyncReadManager();
    }
    ControllerFiles(const ControllerFiles&) = delete;
    ControllerFiles& operator=(const ControllerFiles&) = delete;

    // Compiled in this process; null (with output.errors) when refused.
    AnimatorController* Compile(const std::string& text, ControllerCompileOutput& output)
    {
        AnimatorController* controller = Make();
        return CompileControllerText("test.json", text, *controller, output) ? controller : nullptr;
    }
    AnimatorController* CompileFile(const std::string& path, ControllerCompileOutput& output)
    {
        AnimatorController* controller = Make();
        return CompileControllerFile(path, *controller, output) ? controller : nullptr;
    }

    void Write(AnimatorController& controller, const std::string& path, bool typeTrees = true) { WriteObjects(path, {{&controller, 1}}, typeTrees); }
    // References between the objects are stored as references into the file.
    void WriteObjects(const std::string& path, const std::vector<ContentFileObject>& objects, bool typeTrees = true)
    {
        ContentFileOptions options;
        options.typeTrees = typeTrees;
        ASSERT_TRUE(WriteContentFile(path.c_str(), path.c_str(), objects.data(), objects.size(), options));
    }

    // The controller the file holds as local ID 1.
    AnimatorController* Load(const std::string& path) { return dynamic_cast<AnimatorController*>(LoadObject(path, 1)); }
    // Any object of the file; destroyed at the end like the others.
    Object* LoadObject(const std::string& path, int64_t localID)
    {
        EXPECT_EQ(0, m_Manager->LoadFileCompletely(path.c_str()));
        const int32_t id = m_Manager->GetInstanceIDFromPathAndLocalID(path.c_str(), localID);
        m_Objects.push_back(id);
        return InstanceIDMapFind(id);
    }
    // Made in memory; destroyed at the end.
    template<class T>
    T* Make()
    {
        T* object = ProduceObject<T>();
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

private:
    AnimatorController* Make() { return Make<AnimatorController>(); }

    PersistentManager* m_Previous;
    PathNamePersistentManager* m_Manager = nullptr;
    bool m_CreatedReads = false;
    std::vector<int32_t> m_Objects;

    static std::vector<int32_t> LiveObjectIDs()
    {
        dynamic_array<int32_t, 0> ids(MemLabelIdentifier::TempAlloc);
        Object::FindAllDerivedObjectIDs(TypeOf<Object>(), ids, false);
        return std::vector<int32_t>(ids.begin(), ids.end());
    }
    std::vector<int32_t> m_Before;
};

// The stored bytes of the object of that local ID in a serialized file; empty when the file or
// the object is not there.
inline std::vector<uint8_t> StoredObjectBytes(const std::string& path, int64_t localID)
{
    const bool ownReads = GetAsyncReadManagerPtr() == nullptr;
    if (ownReads)
        CreateAsyncReadManager();
    std::vector<uint8_t> stored;
    SerializedFile* file = KESTU_NEW(SerializedFile, MemLabelIdentifier::Serialization, MemLabelIdentifier::Serialization);
    if (file->InitializeRead(path.c_str(), nullptr, 64 * 1024, false, 0, 0, -1) == kSerializedFileLoadSuccess)
        if (const ObjectEntry* entry = file->FindObjectEntry(localID))
        {
            const std::string bytes = testfiles::ReadWholeFile(path);
            if (uint64_t(entry->byteStart) + entry->byteSize <= bytes.size())
                stored.assign(bytes.begin() + entry->byteStart, bytes.begin() + entry->byteStart + entry->byteSize);
        }
    file->Release();
    if (ownReads)
        DestroyAsyncReadManager();
    return stored;
}
