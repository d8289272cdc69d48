#include "Runtime/Serialize/Tests/PersistentTestSupport.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

namespace persistenttest
{
const int32_t kRenamedOldID = kRenamedOldClassID;
const TypeAttribute kRenamedAttributes[] = {{&kOldClassIDAttribute, &kRenamedOldID}};
}

using namespace persistenttest;
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(persistenttest, LoadTestObject, 990501)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(persistenttest, BucketTestObjectA, 990502)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(persistenttest, BucketTestObjectB, 990503)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(persistenttest, BucketTestObjectC, 990504)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(persistenttest, BucketTestHost, 990505)
IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(persistenttest, RenamedTestObject, 990273, .attributes = persistenttest::kRenamedAttributes,
    .attributeCount = 1)
IMPLEMENT_OBJECT_SERIALIZE(persistenttest::LoadTestObject)

namespace persistenttest
{
int32_t g_DereferenceDuringRead = 0;
Object* g_DereferenceResult = nullptr;
bool g_DereferenceDone = false;

std::vector<PostLoadRecord>& PostLoadLog()
{
    static std::vector<PostLoadRecord> s_Log;
    return s_Log;
}

void LoadTestObject::PostLoad(int32_t mode)
{
    NamedObject::PostLoad(mode);
    PostLoadLog().push_back(PostLoadRecord{GetInstanceID(), mode, (GetExecutionRestrictions() & kDisallowSendMessage) != 0});
}

void LoadTestObject::OnRead()
{
    if (g_DereferenceDuringRead == 0)
        return;
    const int32_t target = g_DereferenceDuringRead;
    g_DereferenceDuringRead = 0;
    g_DereferenceResult = GetPersistentManager().LoadObject(target);
    g_DereferenceDone = true;
}

namespace
{
const TestModules kPersistentTestModules = {
    .classes = {
        DeclareClass<LoadTestObject>("LoadTestObject"),
        DeclareClass<BucketTestObjectA>("BucketTestObjectA"),
        DeclareClass<BucketTestObjectB>("BucketTestObjectB"),
        DeclareClass<BucketTestObjectC>("BucketTestObjectC"),
        DeclareClass<BucketTestHost>("BucketTestHost"),
        DeclareClass<RenamedTestObject>("RenamedTestObject"),
    },
};
}

void RegisterTestClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    SetUpTestModules(kPersistentTestModules);
    RegisterPostLoadOrder();
    BuildClassIDRemap();
}

ScopedPersistentManager::ScopedPersistentManager()
    : m_Manager(KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager))
    , m_Previous(GetPersistentManagerPtr())
{
    RegisterTestClasses();
    SetPersistentManager(m_Manager);
    PostLoadLog().clear();
}

ScopedPersistentManager::~ScopedPersistentManager()
{
    DestroyTestObjects();
    SetPersistentManager(m_Previous);
    KESTU_DELETE(m_Manager, MemLabelIdentifier::Manager);
}

LoadTestObject* MakeContentObject(const TypeRecord* type, const std::string& path, int64_t localID, int32_t value)
{
    LoadTestObject* object = static_cast<LoadTestObject*>(ProduceContentObject(type, path.c_str(), localID));
    if (object != nullptr)
        object->m_Value = value;
    return object;
}

namespace
{
void DestroyAll(bool keepIdentity)
{
    dynamic_array<Object*, 0> objects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<LoadTestObject>(), objects, false);
    for (Object* object : objects)
    {
        if (keepIdentity)
            DestroyNonPersistentObject(object);
        else
            DestroySingleObject(object);
    }
}
}

void DestroyTestObjectsKeepingIdentity()
{
    DestroyAll(true);
}

void DestroyTestObjects()
{
    DestroyAll(false);
}
}
