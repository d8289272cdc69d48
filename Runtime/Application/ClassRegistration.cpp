#include "Runtime/Application/ClassRegistration.h"
#include <cstring>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GI/GraphicsSettings.h"
#include "Runtime/GI/QualitySettings.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

// The class list of this build, in registration order: the order decides which registration
// wins when two use one ClassID. BUILT rows call the class's own registration with the module;
// PENDING rows are classes this build has no code for: their record is registered from the row
// alone (name, namespace, ClassID, base, module, abstract), without a factory.
//
//    BUILT(C++ class, name, namespace, ClassID, base, module, abstract)
//    PENDING(name, namespace, ClassID, base, module, abstract)
#define KESTU_BUILD_CLASS_LIST(BUILT, PENDING) \
    BUILT(Behaviour, Behaviour, "", 8, "Component", "Core", true)                                 \
    BUILT(Kestu::Component, Component, "Kestu", 2, "EditorExtension", "Core", false)              \
    BUILT(EditorExtension, EditorExtension, "", 18, "Object", "Core", true)                       \
    PENDING(Camera, "", 20, "Behaviour", "Core", false)                                           \
    BUILT(LowerResBlitTexture, LowerResBlitTexture, "", 1480428607, "Texture", "Core", false)     \
    BUILT(Texture, Texture, "", 27, "NamedObject", "Core", true)                                  \
    BUILT(NamedObject, NamedObject, "", 130, "EditorExtension", "Core", true)                     \
    BUILT(PreloadData, PreloadData, "", 150, "NamedObject", "Core", false)                        \
    PENDING(GUIElement, "", 133, "Behaviour", "Core", true)                                       \
    PENDING(GUILayer, "", 92, "Behaviour", "Core", false)                                         \
    BUILT(GameObject, GameObject, "", 1, "EditorExtension", "Core", false)                        \
    BUILT(QualitySettings, QualitySettings, "", 47, "GlobalGameManager", "Core", false)           \
    BUILT(GlobalGameManager, GlobalGameManager, "", 6, "GameManager", "Core", true)               \
    BUILT(GameManager, GameManager, "", 9, "Object", "Core", true)                                \
    PENDING(TrailRenderer, "", 96, "Renderer", "Core", false)                                     \
    PENDING(Renderer, "", 25, "Component", "Core", true)                                          \
    PENDING(Shader, "", 48, "NamedObject", "Core", false)                                         \
    PENDING(Material, "", 21, "NamedObject", "Core", false)                                       \
    PENDING(MeshFilter, "", 33, "Component", "Core", false)                                       \
    PENDING(MeshRenderer, "", 23, "Renderer", "Core", false)                                      \
    PENDING(Mesh, "", 43, "NamedObject", "Core", false)                                           \
    BUILT(MonoBehaviour, MonoBehaviour, "", 114, "Behaviour", "Core", false)                      \
    PENDING(ReflectionProbe, "", 215, "Behaviour", "Core", false)                                 \
    PENDING(ComputeShader, "", 72, "NamedObject", "Core", false)                                  \
    BUILT(Texture2D, Texture2D, "", 28, "Texture", "Core", false)                                 \
    PENDING(Cubemap, "", 89, "Texture2D", "Core", false)                                          \
    PENDING(Texture3D, "", 117, "Texture", "Core", false)                                         \
    PENDING(Texture2DArray, "", 187, "Texture", "Core", false)                                    \
    PENDING(CubemapArray, "", 188, "Texture", "Core", false)                                      \
    PENDING(RenderTexture, "", 84, "Texture", "Core", false)                                      \
    BUILT(UI::RectTransform, RectTransform, "UI", 224, "Transform", "Core", false)                \
    BUILT(Transform, Transform, "", 4, "Component", "Core", false)                                \
    PENDING(SpriteRenderer, "", 212, "Renderer", "Core", false)                                   \
    PENDING(Sprite, "", 213, "NamedObject", "Core", false)                                        \
    PENDING(SpriteAtlas, "", 687078895, "NamedObject", "Core", false)                             \
    PENDING(Animator, "", 95, "Behaviour", "Animation", false)                                    \
    PENDING(AnimatorOverrideController, "", 221, "RuntimeAnimatorController", "Animation", false) \
    PENDING(RuntimeAnimatorController, "", 93, "NamedObject", "Animation", true)                  \
    PENDING(TextMesh, "TextRenderingPrivate", 102, "Component", "TextRendering", false)           \
    PENDING(Font, "TextRendering", 128, "NamedObject", "TextRendering", false)                    \
    PENDING(ParticleSystem, "", 198, "Component", "ParticleSystem", false)                        \
    PENDING(ParticleSystemRenderer, "", 199, "Renderer", "ParticleSystem", false)                 \
    PENDING(AudioClip, "", 83, "SampleClip", "Audio", false)                                      \
    PENDING(SampleClip, "", 271, "NamedObject", "Audio", false)                                   \
    PENDING(AudioListener, "", 81, "AudioBehaviour", "Audio", false)                              \
    PENDING(AudioBehaviour, "", 180, "Behaviour", "Audio", true)                                  \
    PENDING(AudioSource, "", 82, "AudioBehaviour", "Audio", false)                                \
    PENDING(AudioMixer, "", 240, "NamedObject", "Audio", false)                                   \
    PENDING(AudioMixerGroup, "", 273, "NamedObject", "Audio", false)                              \
    PENDING(Rigidbody2D, "", 50, "Component", "Physics2D", false)                                 \
    PENDING(Collider2D, "", 53, "Behaviour", "Physics2D", true)                                   \
    PENDING(VideoPlayer, "", 328, "Behaviour", "Video", false)                                    \
    PENDING(Canvas, "UI", 223, "Behaviour", "UI", false)                                          \
    PENDING(CanvasGroup, "UI", 225, "Behaviour", "UI", false)                                     \
    PENDING(CanvasRenderer, "UI", 222, "Component", "UI", false)                                  \
    PENDING(BoxCollider2D, "", 61, "Collider2D", "Physics2D", false)                              \
    PENDING(PolygonCollider2D, "", 60, "Collider2D", "Physics2D", false)                          \
    BUILT(TagManager, TagManager, "", 78, "GlobalGameManager", "Core", false)                     \
    BUILT(GraphicsSettings, GraphicsSettings, "", 30, "GlobalGameManager", "Core", false)         \
    BUILT(DelayedCallManager, DelayedCallManager, "", 98, "GlobalGameManager", "Core", false)     \
    BUILT(InputManager, InputManager, "", 13, "GlobalGameManager", "Core", false)                 \
    BUILT(TimeManager, TimeManager, "", 5, "GlobalGameManager", "Core", false)                    \
    BUILT(BuildSettings, BuildSettings, "", 141, "GlobalGameManager", "Core", false)              \
    BUILT(PlayerSettings, PlayerSettings, "", 129, "GlobalGameManager", "Core", false)            \
    BUILT(ResourceManager, ResourceManager, "", 147, "GlobalGameManager", "Core", false)          \
    BUILT(RuntimeInitializeOnLoadManager, RuntimeInitializeOnLoadManager, "", 300, "GlobalGameManager", "Core", false) \
    PENDING(ScriptMapper, "", 94, "GlobalGameManager", "Core", false)                             \
    BUILT(MonoManager, MonoManager, "", 116, "GlobalGameManager", "Core", false)                  \
    BUILT(TextAsset, TextAsset, "", 49, "NamedObject", "Core", false)                             \
    BUILT(MonoScript, MonoScript, "", 115, "TextAsset", "Core", false)                            \
    PENDING(AudioManager, "", 11, "GlobalGameManager", "Audio", false)                            \
    PENDING(Physics2DSettings, "", 19, "GlobalGameManager", "Physics2D", false)                   \
    BUILT(LevelGameManager, LevelGameManager, "", 3, "GameManager", "Core", true)                 \
    PENDING(LightmapSettings, "", 157, "LevelGameManager", "Core", false)                         \
    PENDING(RenderSettings, "", 104, "LevelGameManager", "Core", false)                           \
    PENDING(CircleCollider2D, "", 58, "Collider2D", "Physics2D", false)                           \
    PENDING(Motion, "", 207, "NamedObject", "Animation", true)                                    \
    PENDING(AnimationClip, "", 74, "Motion", "Animation", false)                                  \
    PENDING(AnimatorController, "", 91, "RuntimeAnimatorController", "Animation", false)          \
    PENDING(AudioMixerSnapshot, "", 272, "NamedObject", "Audio", false)                           \
    PENDING(VideoClip, "", 329, "NamedObject", "Video", false)                                    \

namespace
{
struct BuildClass
{
    void (*registerClass)(const char* module); // null for a pending class
    TypeRecord* record;
    const char* name;
    const char* classNamespace;
    int32_t classID;
    const char* baseName;
    const char* module;
    bool isAbstract;
};

#define KESTU_DECLARE_NOTHING(...)
#define KESTU_DECLARE_PENDING_RECORD(Name, ...) TypeRecord s_Pending##Name;
KESTU_BUILD_CLASS_LIST(KESTU_DECLARE_NOTHING, KESTU_DECLARE_PENDING_RECORD)

#define KESTU_BUILT_ROW(Class, Name, Namespace, ClassID, Base, Module, Abstract) \
    {&Class::RegisterClass, &Class::s_TypeRecord, #Name, Namespace, ClassID, Base, Module, Abstract},
#define KESTU_PENDING_ROW(Name, Namespace, ClassID, Base, Module, Abstract) \
    {nullptr, &s_Pending##Name, #Name, Namespace, ClassID, Base, Module, Abstract},
const BuildClass kBuildClasses[] = {KESTU_BUILD_CLASS_LIST(KESTU_BUILT_ROW, KESTU_PENDING_ROW)};

#undef KESTU_DECLARE_NOTHING
#undef KESTU_DECLARE_PENDING_RECORD
#undef KESTU_BUILT_ROW
#undef KESTU_PENDING_ROW

TypeRecord* FindBuildClassByName(const char* name)
{
    if (std::strcmp(name, "Object") == 0)
        return &Object::s_TypeRecord;
    for (const BuildClass& entry : kBuildClasses)
        if (std::strcmp(entry.name, name) == 0)
            return entry.record;
    return nullptr;
}

void RegisterPendingClass(const BuildClass& entry)
{
    TypeRegistrationDesc desc;
    desc.init.base = FindBuildClassByName(entry.baseName);
    desc.init.className = entry.name;
    desc.init.classNamespace = entry.classNamespace;
    desc.init.module = entry.module;
    desc.init.classID = entry.classID;
    desc.init.size = 0;
    desc.init.isAbstract = entry.isAbstract;
    desc.type = entry.record;
    RegisterTypeInGlobalRegistry(desc);
}
}

void RegisterAllClasses()
{
    RegisterNonObjectTypes();
    for (const BuildClass& entry : kBuildClasses)
    {
        if (entry.registerClass != nullptr)
            entry.registerClass(entry.module);
        else
            RegisterPendingClass(entry);
    }
}

TypeRecord* GetBuildClassRecord(int32_t classID)
{
    if (classID == 0)
        return &Object::s_TypeRecord;
    for (const BuildClass& entry : kBuildClasses)
        if (entry.classID == classID)
            return entry.record;
    return nullptr;
}

size_t GetBuildClassCount()
{
    return sizeof(kBuildClasses) / sizeof(kBuildClasses[0]);
}
