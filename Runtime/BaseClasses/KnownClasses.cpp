#include "Runtime/BaseClasses/KnownClasses.h"
#include <cstring>

namespace
{
const KnownClass kKnownClasses[] = {
    {"Behaviour", "", 8, "Component", "Core", true},
    {"Component", "Kestu", 2, "EditorExtension", "Core", false},
    {"EditorExtension", "", 18, "Object", "Core", true},
    {"Camera", "", 20, "Behaviour", "Core", false},
    {"LowerResBlitTexture", "", 1480428607, "Texture", "Core", false},
    {"Texture", "", 27, "NamedObject", "Core", true},
    {"NamedObject", "", 130, "EditorExtension", "Core", true},
    {"PreloadData", "", 150, "NamedObject", "Core", false},
    {"GUIElement", "", 133, "Behaviour", "Core", true},
    {"GUILayer", "", 92, "Behaviour", "Core", false},
    {"GameObject", "", 1, "EditorExtension", "Core", false},
    {"QualitySettings", "", 47, "GlobalGameManager", "Core", false},
    {"GlobalGameManager", "", 6, "GameManager", "Core", true},
    {"GameManager", "", 9, "Object", "Core", true},
    {"TrailRenderer", "", 96, "Renderer", "Core", false},
    {"Renderer", "", 25, "Component", "Core", true},
    {"Shader", "", 48, "NamedObject", "Core", false},
    {"Material", "", 21, "NamedObject", "Core", false},
    {"MeshFilter", "", 33, "Component", "Core", false},
    {"MeshRenderer", "", 23, "Renderer", "Core", false},
    {"Mesh", "", 43, "NamedObject", "Core", false},
    {"MonoBehaviour", "", 114, "Behaviour", "Core", false},
    {"ReflectionProbe", "", 215, "Behaviour", "Core", false},
    {"ComputeShader", "", 72, "NamedObject", "Core", false},
    {"ShaderVariantCollection", "", 200, "NamedObject", "Core", false},
    {"Texture2D", "", 28, "Texture", "Core", false},
    {"Cubemap", "", 89, "Texture2D", "Core", false},
    {"Texture3D", "", 117, "Texture", "Core", false},
    {"Texture2DArray", "", 187, "Texture", "Core", false},
    {"CubemapArray", "", 188, "Texture", "Core", false},
    {"RenderTexture", "", 84, "Texture", "Core", false},
    {"RectTransform", "UI", 224, "Transform", "Core", false},
    {"Transform", "", 4, "Component", "Core", false},
    {"SpriteRenderer", "", 212, "Renderer", "Core", false},
    {"Sprite", "", 213, "NamedObject", "Core", false},
    {"SpriteAtlas", "", 687078895, "NamedObject", "Core", false},
    {"Animator", "", 95, "Behaviour", "Animation", false},
    {"AnimatorOverrideController", "", 221, "RuntimeAnimatorController", "Animation", false},
    {"RuntimeAnimatorController", "", 93, "NamedObject", "Animation", true},
    {"TextMesh", "TextRenderingPrivate", 102, "Component", "TextRendering", false},
    {"Font", "TextRendering", 128, "NamedObject", "TextRendering", false},
    {"ParticleSystem", "", 198, "Component", "ParticleSystem", false},
    {"ParticleSystemRenderer", "", 199, "Renderer", "ParticleSystem", false},
    {"AudioClip", "", 83, "SampleClip", "Audio", false},
    {"SampleClip", "", 271, "NamedObject", "Audio", false},
    {"AudioListener", "", 81, "AudioBehaviour", "Audio", false},
    {"AudioBehaviour", "", 180, "Behaviour", "Audio", true},
    {"AudioSource", "", 82, "AudioBehaviour", "Audio", false},
    {"AudioMixer", "", 240, "NamedObject", "Audio", false},
    {"AudioMixerGroup", "", 273, "NamedObject", "Audio", false},
    {"AudioMixerSnapshot", "", 272, "NamedObject", "Audio", false},
    {"Rigidbody2D", "", 50, "Component", "Physics2D", false},
    {"Collider2D", "", 53, "Behaviour", "Physics2D", true},
    {"VideoPlayer", "", 328, "Behaviour", "Video", false},
    {"Canvas", "UI", 223, "Behaviour", "UI", false},
    {"CanvasGroup", "UI", 225, "Behaviour", "UI", false},
    {"CanvasRenderer", "UI", 222, "Component", "UI", false},
    {"BoxCollider2D", "", 61, "Collider2D", "Physics2D", false},
    {"PolygonCollider2D", "", 60, "Collider2D", "Physics2D", false},
    {"TagManager", "", 78, "GlobalGameManager", "Core", false},
    {"GraphicsSettings", "", 30, "GlobalGameManager", "Core", false},
    {"DelayedCallManager", "", 98, "GlobalGameManager", "Core", false},
    {"InputManager", "", 13, "GlobalGameManager", "Core", false},
    {"TimeManager", "", 5, "GlobalGameManager", "Core", false},
    {"BuildSettings", "", 141, "GlobalGameManager", "Core", false},
    {"PlayerSettings", "", 129, "GlobalGameManager", "Core", false},
    {"ResourceManager", "", 147, "GlobalGameManager", "Core", false},
    {"RuntimeInitializeOnLoadManager", "", 300, "GlobalGameManager", "Core", false},
    {"ScriptMapper", "", 94, "GlobalGameManager", "Core", false},
    {"MonoManager", "", 116, "GlobalGameManager", "Core", false},
    {"TextAsset", "", 49, "NamedObject", "Core", false},
    {"MonoScript", "", 115, "TextAsset", "Core", false},
    {"AudioManager", "", 11, "GlobalGameManager", "Audio", false},
    {"Physics2DSettings", "", 19, "GlobalGameManager", "Physics2D", false},
    {"LevelGameManager", "", 3, "GameManager", "Core", true},
    {"LightmapSettings", "", 157, "LevelGameManager", "Core", false},
    {"RenderSettings", "", 104, "LevelGameManager", "Core", false},
    {"CircleCollider2D", "", 58, "Collider2D", "Physics2D", false},
    {"PhysicsMaterial2D", "", 62, "NamedObject", "Physics2D", false},
    {"Motion", "", 207, "NamedObject", "Animation", true},
    {"AnimationClip", "", 74, "Motion", "Animation", false},
    {"AnimatorController", "", 91, "RuntimeAnimatorController", "Animation", false},
    {"Avatar", "", 90, "NamedObject", "Animation", false},
    {"VideoClip", "", 329, "NamedObject", "Video", false},

    {"PhysicsManager", "", 55, "GlobalGameManager", "Physics", false},
};
}

const KnownClass* GetKnownClasses()
{
    return kKnownClasses;
}

size_t GetKnownClassCount()
{
    return sizeof(kKnownClasses) / sizeof(kKnownClasses[0]);
}

const KnownClass* FindKnownClass(const char* name)
{
    for (const KnownClass& row : kKnownClasses)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}
