#include "Runtime/Serialize/FieldRenameRegistry.h"
#include <cstring>
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
int CompareKey(const char* typeA, const char* nameA, const char* typeB, const char* nameB)
{
    const int byType = std::strcmp(typeA, typeB);
    return byType != 0 ? byType : std::strcmp(nameA, nameB);
}
} // namespace

FieldRenameRegistry::FieldRenameRegistry(bool copyNames, MemLabelId label)
    : m_Entries(label)
    , m_Label(label)
    , m_CopyNames(copyNames)
{
}

FieldRenameRegistry::~FieldRenameRegistry()
{
    for (Entry& entry : m_Entries)
    {
        for (const char* oldName : entry.oldNames)
            ReleaseName(oldName);
        ReleaseName(entry.typeName);
        ReleaseName(entry.newName);
    }
}

const char* FieldRenameRegistry::KeepName(const char* name)
{
    if (!m_CopyNames)
        return name;
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KESTU_MALLOC(m_Label, size));
    std::memcpy(copy, name, size);
    return copy;
}

void FieldRenameRegistry::ReleaseName(const char* name)
{
    if (m_CopyNames)
        KESTU_FREE(m_Label, const_cast<char*>(name));
}

void FieldRenameRegistry::Register(const char* typeName, const char* oldName, const char* newName)
{
    // First entry whose key is not below (typeName, newName).
    size_t low = 0;
    size_t high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (CompareKey(m_Entries[middle].typeName, m_Entries[middle].newName, typeName, newName) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == m_Entries.size() || CompareKey(m_Entries[low].typeName, m_Entries[low].newName, typeName, newName) != 0)
    {
        Entry entry = {KeepName(typeName), KeepName(newName), OldNames(m_Label)};
        m_Entries.insert(m_Entries.begin() + low, entry);
    }

    OldNames& names = m_Entries[low].oldNames;
    size_t position = 0;
    while (position < names.size() && std::strcmp(names[position], oldName) < 0)
        ++position;
    if (position < names.size() && std::strcmp(names[position], oldName) == 0)
        return; // already known
    names.insert(names.begin() + position, KeepName(oldName));
}

const FieldRenameRegistry::OldNames* FieldRenameRegistry::Find(const FieldRenameRegistry* registry, const char* typeName, const char* newName)
{
    if (registry == nullptr || typeName == nullptr || newName == nullptr)
        return nullptr;
    size_t low = 0;
    size_t high = registry->m_Entries.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        const Entry& entry = registry->m_Entries[middle];
        const int order = CompareKey(entry.typeName, entry.newName, typeName, newName);
        if (order == 0)
            return &entry.oldNames;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

bool FieldRenameRegistry::Contains(const OldNames* names, const char* name)
{
    if (names == nullptr)
        return false;
    for (const char* oldName : *names)
    {
        if (std::strcmp(oldName, name) == 0)
            return true;
    }
    return false;
}

namespace
{
FieldRenameRegistry* s_FieldRenameRegistry = nullptr;

// Former names of fields of the engine's classes and structs: {type, old name, new name}. The
// key is the type whose transfer reads the field directly.
const char* const kBuiltinFieldRenames[][3] = {
    {"ParticleSystem", "speed", "simulationSpeed"},
    {"ControllerConstant", "m_HumanLayerCount", "m_LayerCount"},
    {"ControllerConstant", "m_HumanLayerArray", "m_LayerArray"},
    {"LayerConstant", "m_StateMachineMotionSetIndex", "m_StateMachineSynchronizedLayerIndex"},
    {"AvatarConstant", "m_Skeleton", "m_AvatarSkeleton"},
    {"AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose"},
    {"StateConstant", "m_ID", "m_PathID"},
    {"StateConstant", "m_MotionSetCount", "m_SynchronizedLayerCount"},
    {"StateMachineConstant", "m_MotionSetCount", "m_SynchronizedLayerCount"},
    {"Camera", "is ortho graphic", "orthographic"},
    {"RenderSettings", "m_Ambient", "m_AmbientLight"},
    {"RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity"},
    {"MeshFilter", "m_LodMesh", "m_Mesh"},
    {"RectTransform", "m_Position", "m_AnchoredPosition"},
    {"GUISkin", "customStyles", "m_CustomStyles"},
    {"MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier"},
    {"Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers"},
    {"Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders"},
    {"Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset"},
    {"PolygonCollider2D", "m_Poly", "m_Points"},
    {"CharacterInfo", "width", "advance"},
    {"AnimationClip", "m_UseCompression", "m_Compressed"},
    {"AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings"},
};

void CreateFieldRenameRegistry(void*)
{
    FieldRenameRegistry& registry = GetFieldRenameRegistry();
    for (const auto& rename : kBuiltinFieldRenames)
        registry.Register(rename[0], rename[1], rename[2]);
}

void DestroyFieldRenameRegistry(void*)
{
    KESTU_DELETE(s_FieldRenameRegistry, MemLabelIdentifier::Serialization);
    s_FieldRenameRegistry = nullptr;
}

// Made at start-up, before loading threads can look names up, and gone at shutdown.
InitCleanupCallback s_FieldRenameRegistryNode(&CreateFieldRenameRegistry, &DestroyFieldRenameRegistry);
} // namespace

FieldRenameRegistry& GetFieldRenameRegistry()
{
    // Registrations made before start-up runs find the registry too.
    if (s_FieldRenameRegistry == nullptr)
        s_FieldRenameRegistry = KESTU_NEW(FieldRenameRegistry, MemLabelIdentifier::Serialization, true);
    return *s_FieldRenameRegistry;
}

void RegisterFieldRename(const char* typeName, const char* oldName, const char* newName)
{
    GetFieldRenameRegistry().Register(typeName, oldName, newName);
}
