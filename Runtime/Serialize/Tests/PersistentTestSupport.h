// Shared by the persistent-manager tests: engine classes with references, a manager installed
// for one test, and content files written with the project's content writer.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace persistenttest
{
struct PostLoadRecord
{
    int32_t instanceID;
    int32_t mode;
    bool sendMessageRefused;
};

// A value, a strong and a weak reference. PostLoad calls are recorded in order.
class LoadTestObject : public NamedObject
{
    REGISTER_CLASS(LoadTestObject, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    LoadTestObject(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Strong, "m_Strong", MetaStrongReference);
        transfer.Transfer(m_Weak, "m_Weak");
        if constexpr (TransferFunction::IsReading())
            OnRead();
    }

    void PostLoad(int32_t mode) override;
    void PostLoadThreaded() override { ++postLoadThreadedCalls; }

    int32_t m_Value = 0;
    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    int postLoadThreadedCalls = 0;

private:
    void OnRead();
};

// Classes that only differ in their post-load bucket (set by the tests).
class BucketTestObjectA : public LoadTestObject
{
    REGISTER_CLASS(BucketTestObjectA, LoadTestObject);
public:
    using LoadTestObject::LoadTestObject;
};
class BucketTestObjectB : public LoadTestObject
{
    REGISTER_CLASS(BucketTestObjectB, LoadTestObject);
public:
    using LoadTestObject::LoadTestObject;
};
class BucketTestObjectC : public LoadTestObject
{
    REGISTER_CLASS(BucketTestObjectC, LoadTestObject);
public:
    using LoadTestObject::LoadTestObject;
};

// Hosts a script: the class rules put it in the script bucket.
class BucketTestHost : public LoadTestObject
{
    REGISTER_CLASS(BucketTestHost, LoadTestObject);
public:
    using LoadTestObject::LoadTestObject;
    bool IsScriptHost() const override { return true; }
};

// Declares 243 as its former class ID.
class RenamedTestObject : public LoadTestObject
{
    REGISTER_CLASS(RenamedTestObject, LoadTestObject);
public:
    using LoadTestObject::LoadTestObject;
};

constexpr int32_t kLoadTestClassID = 990501;
constexpr int32_t kRenamedTestClassID = 990273;
constexpr int32_t kRenamedOldClassID = 243;

// The recorded PostLoad calls, the ID a read dereferences (0: none) and what it got.
std::vector<PostLoadRecord>& PostLoadLog();
extern int32_t g_DereferenceDuringRead;
extern Object* g_DereferenceResult;
extern bool g_DereferenceDone;

// Registers the test classes once, numbers the classes and builds the tables that depend on it.
void RegisterTestClasses();

// A path-name manager installed for the scope; the test classes' objects are destroyed at the
// end while it is still installed.
class ScopedPersistentManager
{
public:
    ScopedPersistentManager();
    ~ScopedPersistentManager();
    ScopedPersistentManager(const ScopedPersistentManager&) = delete;
    ScopedPersistentManager& operator=(const ScopedPersistentManager&) = delete;

    PathNamePersistentManager& operator*() { return *m_Manager; }
    PathNamePersistentManager* operator->() { return m_Manager; }

private:
    PathNamePersistentManager* m_Manager;
    PersistentManager* m_Previous;
};

// Makes a LoadTestObject (or a class derived from it) for a content file.
LoadTestObject* MakeContentObject(const TypeRecord* type, const std::string& path, int64_t localID, int32_t value);
// Destroys every object of the test classes, without the persistent-manager step.
void DestroyTestObjectsKeepingIdentity();
void DestroyTestObjects();
}
