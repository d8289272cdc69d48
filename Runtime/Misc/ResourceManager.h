// Names to engine objects, two ways:
//
// - ResourceManager, the global manager of table slot 12: the project's resource paths
//   (m_Container, path to object, in byte order of the paths, equal paths in file order) and the
//   dependency lists of resource objects (m_DependentAssets, by object instance ID).
// - BuiltinResourceManager: the engine's own assets in its default resource file, registered by
//   name and class when the graphics side starts and handed out by exact (name, class); scripts
//   reach them through "KestuEngine.Resources::GetBuiltinResource".
//
// Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/BasicString.h"

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
    }
};

class ResourceManager : public GlobalGameManager
{
    REGISTER_CLASS(ResourceManager, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::pair<basic_string, PPtr<Object>> ContainerEntry;
    typedef dynamic_array<ContainerEntry> Container;
    typedef dynamic_array<ResourceManager_Dependency> DependencyList;

    ResourceManager(MemLabelId label, ObjectCreationMode mode);
    ~ResourceManager() override;

    // The unused-asset walk does not follow the resource manager.
    bool SkipsDependencyTracking() const override { return true; }

    // "m_Container" (a "map" of path and PPtr<Object> pairs), then "m_DependentAssets"; every
    // read ends with both lists in their order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const Container& GetContainer() const { return m_Container; }
    const DependencyList& GetDependentAssets() const { return m_DependentAssets; }

private:
    // The container by path bytes (a shorter path before a longer one with the same start),
    // equal paths in the order read; the dependencies by object instance ID.
    void SortAfterRead();

    DependencyList m_DependentAssets;
    Container m_Container;
};

// The resource manager of table slot 12, or null while there is none.
ResourceManager* GetResourceManagerPtr();

// Byte-wise order of paths; a shorter path sorts before a longer one with the same start.
bool ResourcePathLess(const basic_string& a, const basic_string& b);

// The file the built-in resources live in.
constexpr const char* kBuiltinResourceFile = "Library/kestu default resources";

struct BuiltinResource
{
    const char* name;         // static text
    const TypeRecord* type;   // null when the class is not in this build
    int64_t localIdentifier;  // in the built-in resource file
    int32_t instanceID;       // mapped at registration
};

class BuiltinResourceManager
{
public:
    BuiltinResourceManager();
    ~BuiltinResourceManager();
    BuiltinResourceManager(const BuiltinResourceManager&) = delete;
    BuiltinResourceManager& operator=(const BuiltinResourceManager&) = delete;

    // Sets the resource file, allows every name, registers the engine's table of built-in
    // assets and sorts it. A second call registers the table afresh.
    void RegisterBuiltinResources();
    // Maps (resource file, localIdentifier) to an instance ID without loading anything, appends
    // the entry (unsorted) and returns the ID.
    int32_t RegisterResource(int64_t localIdentifier, const char* name, const TypeRecord* type);
    // The entry of exactly this name and class, or null.
    const BuiltinResource* FindResource(const char* name, const TypeRecord* type) const;
    // The object, loaded on first request. Before registration only "Soft.psd" and
    // "Default-Material.mat" are looked up; other names give null silently. A name and class that
    // give no object of that class log "The resource <name> could not be loaded from the resource
    // file!" and give null.
    Object* GetResource(const TypeRecord* type, const basic_string& name);
    // The instance ID of the entry of exactly this name and class, without loading it: 0 when
    // there is no such entry or its file does not hold the object.
    int32_t GetResourceInstanceID(const TypeRecord* type, const basic_string& name) const;
    // Destroys the loaded object without the persistent manager forgetting it: a later request
    // loads it again under the same instance ID.
    void UnloadResource(const TypeRecord* type, const basic_string& name);
    // Engine clean-up: destroys every loaded built-in object and empties the list.
    void DestroyAllResources();

    bool AreAllNamesAllowed() const { return m_AllowAllNames; }
    const basic_string& GetResourceFile() const { return m_ResourceFile; }
    const dynamic_array<BuiltinResource>& GetResources() const { return m_Resources; }

private:
    void SortResources();

    dynamic_array<BuiltinResource> m_Resources;
    basic_string m_ResourceFile;
    bool m_AllowAllNames;
};

// The process-wide instance, from engine start to engine clean-up.
BuiltinResourceManager& GetBuiltinResourceManager();
// Run by the graphics side of the engine start: registers the built-in resources.
void InitializeBuiltinResources();
bool AreBuiltinResourcesInitialized();

// The native body of "KestuEngine.Resources::GetBuiltinResource" (System.Type, path): the
// built-in object's wrapper when it is of the requested managed class, else null. An empty path
// raises System.ArgumentException "Invalid path".
ScriptingObjectPtr GetBuiltinResourceForScripting(ScriptingObjectPtr systemType, ScriptingStringPtr path);
// Registers the internal calls of the resources bindings.
void RegisterResourcesBindings();

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_Container, "m_Container", "map");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    transfer.Align();
    if (transfer.IsReading())
        SortAfterRead();
}
