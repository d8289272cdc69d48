#include "Runtime/Misc/ResourceManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(ResourceManager, 147);
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

ResourceManager::ResourceManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DependentAssets(label), m_Container(label)
{
}

ResourceManager::~ResourceManager() = default;

bool ResourcePathLess(const basic_string& a, const basic_string& b)
{
    return a < b;
}

void ResourceManager::SortAfterRead()
{
    std::stable_sort(m_Container.begin(), m_Container.end(),
        [](const ContainerEntry& a, const ContainerEntry& b) { return ResourcePathLess(a.first, b.first); });
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b) {
        return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
    });
}

ResourceManager* GetResourceManagerPtr()
{
    return static_cast<ResourceManager*>(GetManagerPtrFromContext(kResourceManager));
}

// ---------------------------------------------------------------------------------------------
// Built-in resources

namespace
{
// ClassIDs of the classes of the built-in assets.
enum BuiltinClassID : int32_t
{
    kMaterialClassID = 21,
    kTexture2DClassID = 28,
    kMeshClassID = 43,
    kShaderClassID = 48,
    kComputeShaderClassID = 72,
    kMonoBehaviourClassID = 114,
    kMonoScriptClassID = 115,
    kFontClassID = 128,
    kSpriteClassID = 213,
};

struct BuiltinResourceRow
{
    int64_t localIdentifier;
    const char* name;
    int32_t classID;
};

const BuiltinResourceRow kBuiltinResourceRows[] = {
    {17, "Internal-ErrorShader.shader", kShaderClassID},
    {68, "Internal-Clear.shader", kShaderClassID},
    {69, "Internal-Colored.shader", kShaderClassID},
    {300, "Internal-Skinning.compute", kComputeShaderClassID},
    {301, "Internal-BlendShape.compute", kComputeShaderClassID},
    {10001, "Soft.psd", kTexture2DClassID},
    {10100, "Arial.ttf", kMaterialClassID},
    {10101, "Font.shader", kShaderClassID},
    {10102, "Arial.ttf", kFontClassID},
    {10103, "Arial.ttf", kTexture2DClassID},
    {10200, "Sphere.fbx", kMeshClassID},
    {10202, "Cube.fbx", kMeshClassID},
    {10203, "Cylinder.fbx", kMeshClassID},
    {10204, "Plane.fbx", kMeshClassID},
    {10205, "Capsule.fbx", kMeshClassID},
    {10206, "New-Cylinder.fbx", kMeshClassID},
    {10207, "New-Sphere.fbx", kMeshClassID},
    {10208, "New-Capsule.fbx", kMeshClassID},
    {10209, "New-Plane.fbx", kMeshClassID},
    {10210, "Quad.fbx", kMeshClassID},
    {10211, "icosphere.fbx", kMeshClassID},
    {10212, "icosahedron.fbx", kMeshClassID},
    {10213, "pyramid.fbx", kMeshClassID},
    {10401, "EscToExit_back.png", kTexture2DClassID},
    {10402, "EscToExit_text.png", kTexture2DClassID},
    {10403, "KestuSplash-cube.png", kTexture2DClassID},
    {10404, "KestuSplash-cube.png", kSpriteClassID},
    {10411, "WarningSign.psd", kTexture2DClassID},
    {11000, "GameSkin/GameSkin.guiskin", kMonoBehaviourClassID},
    {11001, "GameSkin/box.png", kTexture2DClassID},
    {11002, "GameSkin/button active.png", kTexture2DClassID},
    {11003, "GameSkin/button hover.png", kTexture2DClassID},
    {11004, "GameSkin/button on hover.png", kTexture2DClassID},
    {11005, "GameSkin/button on.png", kTexture2DClassID},
    {11006, "GameSkin/button.png", kTexture2DClassID},
    {11007, "GameSkin/horizontal scrollbar thumb.png", kTexture2DClassID},
    {11008, "GameSkin/horizontal scrollbar.png", kTexture2DClassID},
    {11009, "GameSkin/horizontalslider.png", kTexture2DClassID},
    {11010, "GameSkin/slider thumb active.png", kTexture2DClassID},
    {11011, "GameSkin/slider thumb.png", kTexture2DClassID},
    {11012, "GameSkin/slidert humb hover.png", kTexture2DClassID},
    {11013, "GameSkin/toggle active.png", kTexture2DClassID},
    {11014, "GameSkin/toggle hover.png", kTexture2DClassID},
    {11015, "GameSkin/toggle on hover.png", kTexture2DClassID},
    {11016, "GameSkin/toggle on.png", kTexture2DClassID},
    {11017, "GameSkin/toggle on active.png", kTexture2DClassID},
    {11018, "GameSkin/toggle.png", kTexture2DClassID},
    {11019, "GameSkin/vertical scrollbar thumb.png", kTexture2DClassID},
    {11020, "GameSkin/vertical scrollbar.png", kTexture2DClassID},
    {11021, "GameSkin/verticalslider.png", kTexture2DClassID},
    {11022, "GameSkin/window on.png", kTexture2DClassID},
    {11023, "GameSkin/window.png", kTexture2DClassID},
    {11024, "GameSkin/textfield.png", kTexture2DClassID},
    {11025, "GameSkin/textfield on.png", kTexture2DClassID},
    {11026, "GameSkin/textfield hover.png", kTexture2DClassID},
    {11994, "TemplateAsset", kMonoScriptClassID},
    {11996, "VisualTreeAsset", kMonoScriptClassID},
    {11997, "StyleSheet", kMonoScriptClassID},
    {12001, "GUISkin", kMonoScriptClassID},
    {13312, "Tile", kMonoScriptClassID},
    {13313, "TileBase", kMonoScriptClassID},
    {15000, "VR/KestuSplash-HolographicTrackingLoss.png", kTexture2DClassID},
};

// No class sorts before every class.
int64_t SortClassID(const TypeRecord* type)
{
    return type != nullptr ? int64_t(type->classID) : INT64_MIN;
}

// The resource order: name (strcmp), then ClassID.
bool BuiltinResourceLess(const char* nameA, const TypeRecord* typeA, const char* nameB, const TypeRecord* typeB)
{
    const int order = std::strcmp(nameA, nameB);
    if (order != 0)
        return order < 0;
    return SortClassID(typeA) < SortClassID(typeB);
}

bool IsNameAllowedBeforeRegistration(const basic_string& name)
{
    return name == "Soft.psd" || name == "Default-Material.mat";
}

void ReportResourceNotLoaded(const basic_string& name)
{
    basic_string message("The resource ");
    message += name;
    message += " could not be loaded from the resource file!";
    ErrorString(message.c_str());
}

LazyStaticObject s_BuiltinResourceManager(MemLabelIdentifier::Resource);
bool s_BuiltinResourcesInitialized = false;

void CreateBuiltinResourceManager(void*)
{
    s_BuiltinResourceManager.Create<BuiltinResourceManager>();
}

void DestroyBuiltinResourceManager(void*)
{
    s_BuiltinResourceManager.Destroy<BuiltinResourceManager>();
    s_BuiltinResourcesInitialized = false;
}

InitCleanupCallback s_BuiltinResourceManagerCallbacks(&CreateBuiltinResourceManager, &DestroyBuiltinResourceManager, 0);
}

BuiltinResourceManager::BuiltinResourceManager()
    : m_Resources(MemLabelIdentifier::Resource), m_ResourceFile(MemLabelIdentifier::String), m_AllowAllNames(false)
{
}

BuiltinResourceManager::~BuiltinResourceManager() = default;

void BuiltinResourceManager::RegisterBuiltinResources()
{
    m_ResourceFile.assign(kBuiltinResourceFile);
    m_AllowAllNames = true;
    m_Resources.clear();
    m_Resources.reserve(sizeof(kBuiltinResourceRows) / sizeof(kBuiltinResourceRows[0]));
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
        RegisterResource(row.localIdentifier, row.name, FindTypeByClassID(row.classID));
    SortResources();
}

int32_t BuiltinResourceManager::RegisterResource(int64_t localIdentifier, const char* name, const TypeRecord* type)
{
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    const int32_t instanceID = persistentManager != nullptr ? persistentManager->GetInstanceIDFromPathAndLocalID(m_ResourceFile.c_str(), localIdentifier) : 0;
    m_Resources.push_back(BuiltinResource{name, type, localIdentifier, instanceID});
    return instanceID;
}

void BuiltinResourceManager::SortResources()
{
    std::sort(m_Resources.begin(), m_Resources.end(),
        [](const BuiltinResource& a, const BuiltinResource& b) { return BuiltinResourceLess(a.name, a.type, b.name, b.type); });
}

const BuiltinResource* BuiltinResourceManager::FindResource(const char* name, const TypeRecord* type) const
{
    const BuiltinResource* found = std::lower_bound(m_Resources.begin(), m_Resources.end(), 0,
        [&](const BuiltinResource& entry, int) { return BuiltinResourceLess(entry.name, entry.type, name, type); });
    if (found == m_Resources.end() || std::strcmp(found->name, name) != 0 || SortClassID(found->type) != SortClassID(type))
        return nullptr;
    return found;
}

Object* BuiltinResourceManager::GetResource(const TypeRecord* type, const basic_string& name)
{
    if (!m_AllowAllNames && !IsNameAllowedBeforeRegistration(name))
        return nullptr;
    const BuiltinResource* entry = FindResource(name.c_str(), type);
    const int32_t instanceID = entry != nullptr ? entry->instanceID : 0;
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    if (object != nullptr && type != nullptr && object->IsDerivedFrom(type))
        return object;
    ReportResourceNotLoaded(name);
    return nullptr;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(const TypeRecord* type, const basic_string& name) const
{
    const BuiltinResource* entry = FindResource(name.c_str(), type);
    if (entry == nullptr || entry->instanceID == 0)
        return 0;
    if (InstanceIDMapFind(entry->instanceID) != nullptr)
        return entry->instanceID;
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    return persistentManager != nullptr && persistentManager->IsObjectAvailable(entry->instanceID) ? entry->instanceID : 0;
}

void BuiltinResourceManager::UnloadResource(const TypeRecord* type, const basic_string& name)
{
    const BuiltinResource* entry = FindResource(name.c_str(), type);
    if (entry == nullptr || entry->instanceID == 0)
        return;
    if (Object* object = InstanceIDMapFind(entry->instanceID))
        DestroyNonPersistentObject(object);
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const BuiltinResource& entry : m_Resources)
    {
        if (entry.instanceID == 0)
            continue;
        if (Object* object = InstanceIDMapFind(entry.instanceID))
            DestroySingleObject(object);
    }
    m_Resources.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return *s_BuiltinResourceManager.Get<BuiltinResourceManager>();
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceManager().RegisterBuiltinResources();
    s_BuiltinResourcesInitialized = true;
}

bool AreBuiltinResourcesInitialized()
{
    return s_BuiltinResourcesInitialized;
}
