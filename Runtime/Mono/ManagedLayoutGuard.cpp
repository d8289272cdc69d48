#include "Runtime/Mono/ManagedLayoutGuard.h"
#include <initializer_list>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"

// Native code outside the runtime's adapter counts field offsets past the header by this constant.
static_assert(sizeof(MonoObject) == kScriptingObjectHeaderSize, "the managed object header is kScriptingObjectHeaderSize bytes");

namespace
{
// Fields native code addresses by offset. Each managed class carries
// [StructLayout(LayoutKind.Sequential)] so its first field stays first.
const ManagedFieldLayout kEngineFieldLayouts[] =
{
    {kCoreModuleAssemblyName, "KestuEngine", "Object", "m_CachedPtr", int32_t(kScriptingObjectCachedPtrOffset)},
    {kCoreModuleAssemblyName, "KestuEngine", "AsyncOperation", "m_Ptr", kScriptingObjectHeaderSize},
    {kCoreModuleAssemblyName, "KestuEngine", "RectOffset", "m_Ptr", kScriptingObjectHeaderSize},
    {kCoreModuleAssemblyName, "KestuEngine", "Coroutine", "m_Ptr", kScriptingObjectHeaderSize},
    // The coroutine scheduler reads the wait in seconds.
    {kCoreModuleAssemblyName, "KestuEngine", "WaitForSeconds", "m_Seconds", kScriptingObjectHeaderSize},
    {kCoreModuleAssemblyName, "KestuEngine", "Gradient", "m_Ptr", kScriptingObjectHeaderSize},
    {kCoreModuleAssemblyName, "KestuEngine", "AnimationCurve", "m_Ptr", kScriptingObjectHeaderSize},
    {kCoreModuleAssemblyName, "KestuEngine", "CullingGroup", "m_Ptr", kScriptingObjectHeaderSize},
    // Key arrays are copied as native keys.
    {kCoreModuleAssemblyName, "KestuEngine", "Keyframe", "m_OutWeight", kScriptingObjectHeaderSize + 24},
    {kCoreModuleAssemblyName, "KestuEngine", "GradientColorKey", "time", kScriptingObjectHeaderSize + 16},
    {kCoreModuleAssemblyName, "KestuEngine", "GradientAlphaKey", "time", kScriptingObjectHeaderSize + 4},
    // Values that internal calls take by reference, as native vectors, quaternions and handles.
    {kCoreModuleAssemblyName, "KestuEngine", "Vector3", "z", kScriptingObjectHeaderSize + 8},
    {kCoreModuleAssemblyName, "KestuEngine", "Quaternion", "w", kScriptingObjectHeaderSize + 12},
    {kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "Scene", "m_Handle", kScriptingObjectHeaderSize},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "PlayableHandle", "m_Version", kScriptingObjectHeaderSize + 8},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "PlayableOutputHandle", "m_Version", kScriptingObjectHeaderSize + 8},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "BehaviourFrameInfo", "m_Flags", kScriptingObjectHeaderSize + 40},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "BehaviourFrameInfo", "m_Output", kScriptingObjectHeaderSize + 48},
    // The audio configuration, filled and read by address.
    {"KestuEngine.AudioModule.dll", "KestuEngine", "AudioConfiguration", "numVirtualVoices", kScriptingObjectHeaderSize + 16},
    // The animator builds parameter records field by field in this order.
    {"KestuEngine.AnimationModule.dll", "KestuEngine", "AnimatorControllerParameter", "m_Name", kScriptingObjectHeaderSize},
    {"KestuEngine.AnimationModule.dll", "KestuEngine", "AnimatorControllerParameter", "m_Type", kScriptingObjectHeaderSize + 8},
    {"KestuEngine.AnimationModule.dll", "KestuEngine", "AnimatorControllerParameter", "m_DefaultFloat", kScriptingObjectHeaderSize + 12},
    {"KestuEngine.AnimationModule.dll", "KestuEngine", "AnimatorControllerParameter", "m_DefaultInt", kScriptingObjectHeaderSize + 16},
    {"KestuEngine.AnimationModule.dll", "KestuEngine", "AnimatorControllerParameter", "m_DefaultBool", kScriptingObjectHeaderSize + 20},
    // Six one-byte flags, then two bytes of padding before the mask.
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "ContactFilter2D", "layerMask", kScriptingObjectHeaderSize + 8},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "ContactFilter2D", "maxNormalAngle", kScriptingObjectHeaderSize + 24},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "RaycastHit2D", "m_Collider", kScriptingObjectHeaderSize + 32},
    {"KestuEngine.PhysicsModule.dll", "KestuEngine", "RaycastHit", "m_Collider", kScriptingObjectHeaderSize + 40},
    // The certificate handler's release reads the native handler where engine wrappers keep theirs.
    {"KestuEngine.KestuWebRequestModule.dll", "KestuEngine.Networking", "CertificateHandler", "m_Ptr", kScriptingObjectHeaderSize},
    // The on-screen keyboard's native record, and the touch the table copies byte for byte.
    {kCoreModuleAssemblyName, "KestuEngine", "TouchScreenKeyboard", "m_Ptr", kScriptingObjectHeaderSize},
    {kCoreModuleAssemblyName, "KestuEngine", "Touch", "m_AzimuthAngle", kScriptingObjectHeaderSize + 64},
    {kCoreModuleAssemblyName, "KestuEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments", "characterLimit", kScriptingObjectHeaderSize + 20},
    {kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "LoadSceneParameters", "localPhysicsMode", kScriptingObjectHeaderSize + 4},
    // Native code fills the collision's values in one copy, then its two array references.
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "Collision2D", "m_ContactCount", kScriptingObjectHeaderSize + 28},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "Collision2D", "m_ReusedContacts", kScriptingObjectHeaderSize + 32},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "Collision2D", "m_LegacyContacts", kScriptingObjectHeaderSize + 40},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "ContactPoint2D", "m_Enabled", kScriptingObjectHeaderSize + 52},
    // The text generator's native handle; the vertex's colour after its three vectors.
    {"KestuEngine.TextRenderingModule.dll", "KestuEngine", "TextGenerator", "m_Ptr", kScriptingObjectHeaderSize},
    {"KestuEngine.TextRenderingModule.dll", "KestuEngine", "UIVertex", "color", kScriptingObjectHeaderSize + 40},
    // The start colour: the mode, then the two gradients, then the two colours.
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/MinMaxGradient", "m_GradientMin", kScriptingObjectHeaderSize + 8},
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/MinMaxGradient", "m_ColorMin", kScriptingObjectHeaderSize + 24},
    // A module curve: the mode and multiplier, then the two curves, then the two constants.
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/MinMaxCurve", "m_CurveMin", kScriptingObjectHeaderSize + 8},
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/MinMaxCurve", "m_ConstantMin", kScriptingObjectHeaderSize + 24},
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/EmitParams", "m_PositionSet", kScriptingObjectHeaderSize + 124},
};

// Values passed by address, or stored in arrays and serialized fields, whose whole size native
// code reads or writes.
const ManagedValueSize kEngineValueSizes[] =
{
    {kCoreModuleAssemblyName, "KestuEngine", "Vector2", 8},
    {kCoreModuleAssemblyName, "KestuEngine", "Vector3", 12},
    {kCoreModuleAssemblyName, "KestuEngine", "Vector4", 16},
    {kCoreModuleAssemblyName, "KestuEngine", "Quaternion", 16},
    {kCoreModuleAssemblyName, "KestuEngine", "Matrix4x4", 64},
    {kCoreModuleAssemblyName, "KestuEngine", "Color", 16},
    {kCoreModuleAssemblyName, "KestuEngine", "Color32", 4},
    // The culling pass hands its change records as an array the managed side steps through.
    {kCoreModuleAssemblyName, "KestuEngine", "CullingGroupEvent", 8},
    {kCoreModuleAssemblyName, "KestuEngine", "Rect", 16},
    {kCoreModuleAssemblyName, "KestuEngine", "Bounds", 24},
    {kCoreModuleAssemblyName, "KestuEngine", "Ray", 24},
    {kCoreModuleAssemblyName, "KestuEngine", "Plane", 16},
    {kCoreModuleAssemblyName, "KestuEngine", "GradientColorKey", 20},
    {kCoreModuleAssemblyName, "KestuEngine", "GradientAlphaKey", 8},
    {kCoreModuleAssemblyName, "KestuEngine", "LayerMask", 4},
    {kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "Scene", 4},
    // Handles and the frame a playable behaviour is called with go by address.
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "PlayableHandle", 16},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "PlayableOutputHandle", 16},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "Playable", 16},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "PlayableGraph", 16},
    {kCoreModuleAssemblyName, "KestuEngine.Playables", "BehaviourFrameInfo", 64},
    {kCoreModuleAssemblyName, "KestuEngine", "PropertyName", 4},
    // Copied whole into the animation events and the state callbacks.
    {"KestuEngine.AnimationModule.dll", "KestuEngine", "AnimatorStateInfo", 36},
    {"KestuEngine.AnimationModule.dll", "KestuEngine", "AnimatorClipInfo", 8},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "ContactFilter2D", 28},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "PhysicsScene2D", 4},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "RaycastHit2D", 36},
    {"KestuEngine.PhysicsModule.dll", "KestuEngine", "RaycastHit", 44},
    {kCoreModuleAssemblyName, "KestuEngine", "Touch", 68},
    {kCoreModuleAssemblyName, "KestuEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments", 24},
    {kCoreModuleAssemblyName, "KestuEngine", "Keyframe", 28},
    {kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "LoadSceneParameters", 8},
    {kCoreModuleAssemblyName, "KestuEngine", "RenderTextureDescriptor", 44},
    {"KestuEngine.Physics2DModule.dll", "KestuEngine", "ContactPoint2D", 56},
    // The text generator's records, copied into managed lists element by element.
    {"KestuEngine.TextRenderingModule.dll", "KestuEngine", "UIVertex", 76},
    {"KestuEngine.TextRenderingModule.dll", "KestuEngine", "UICharInfo", 12},
    {"KestuEngine.TextRenderingModule.dll", "KestuEngine", "UILineInfo", 16},
    // Emissions and the start colour go by address.
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/Particle", 124},
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/EmitParams", 136},
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/MinMaxGradient", 56},
    {"KestuEngine.ParticleSystemModule.dll", "KestuEngine", "ParticleSystem/MinMaxCurve", 32},
};

bool Expect(const char* what, intptr_t actual, intptr_t expected)
{
    if (actual == expected)
        return true;
    ErrorStringMsg("Managed runtime layout does not match the engine: %s is %d, native code expects %d.", what, int(actual), int(expected));
    return false;
}
}

bool CheckManagedRuntimeLayout()
{
    MonoDomain* domain = mono_domain_get();
    MonoClass* objectClass = mono_get_object_class();
    MonoClass* intClass = mono_get_int32_class();
    bool ok = Expect("the object header size", mono_class_instance_size(objectClass), kScriptingObjectHeaderSize);

    MonoClassField* intValue = mono_class_get_field_from_name(intClass, "m_value");
    ok &= Expect("the first field offset", intValue != nullptr ? mono_field_get_offset(intValue) : -1, kScriptingObjectHeaderSize);

    int32_t value = 42;
    MonoObject* boxed = mono_value_box(domain, intClass, &value);
    ok &= Expect("the offset of a boxed value", static_cast<char*>(mono_object_unbox(boxed)) - reinterpret_cast<char*>(boxed), kScriptingObjectHeaderSize);

    MonoArray* array = mono_array_new(domain, intClass, 1);
    ok &= Expect("the offset of array elements", mono_array_addr_with_size(array, 4, 0) - reinterpret_cast<char*>(array), kScriptingArrayDataOffset);

    MonoClass* guidClass = mono_class_from_name(mono_get_corlib(), "System", "Guid");
    for (MonoClass* valueClass : {intClass, guidClass})
    {
        if (valueClass == nullptr)
            continue;
        uint32_t alignment = 0;
        ok &= Expect("a value size", mono_class_value_size(valueClass, &alignment), mono_class_instance_size(valueClass) - kScriptingObjectHeaderSize);
    }

    // The class library does not keep declaration order: native code finds these by name.
    MonoClass* listClass = mono_class_from_name(mono_get_corlib(), "System.Collections.Generic", "List`1");
    for (const char* name : {"_items", "_size", "_version"})
    {
        if (listClass != nullptr && mono_class_get_field_from_name(listClass, name) != nullptr)
            continue;
        ErrorStringMsg("Managed runtime layout does not match the engine: System.Collections.Generic.List`1 has no field '%s'.", name);
        ok = false;
    }
    return ok;
}

bool CheckManagedFieldLayout(const ManagedFieldLayout& layout)
{
    ScriptingClassPtr klass = FindScriptingClass(layout.assemblyFileName, layout.nameSpace, layout.className);
    if (klass == nullptr)
        return true;
    MonoClassField* field = mono_class_get_field_from_name(reinterpret_cast<MonoClass*>(klass), layout.fieldName);
    if (field == nullptr)
    {
        ErrorStringMsg("Managed layout of %s.%s does not match the engine: it has no field '%s'.", layout.nameSpace, layout.className, layout.fieldName);
        return false;
    }
    const int32_t offset = int32_t(mono_field_get_offset(field));
    if (offset == layout.offset)
        return true;
    ErrorStringMsg("Managed layout of %s.%s does not match the engine: field '%s' is at offset %d, native code expects %d.",
        layout.nameSpace, layout.className, layout.fieldName, offset, layout.offset);
    return false;
}

bool CheckManagedValueSize(const ManagedValueSize& value)
{
    ScriptingClassPtr klass = FindScriptingClass(value.assemblyFileName, value.nameSpace, value.className);
    if (klass == nullptr)
        return true;
    uint32_t alignment = 0;
    const int32_t size = mono_class_value_size(reinterpret_cast<MonoClass*>(klass), &alignment);
    if (size == value.size)
        return true;
    ErrorStringMsg("Managed layout of %s.%s does not match the engine: its value size is %d, native code expects %d.", value.nameSpace,
        value.className, size, value.size);
    return false;
}

bool CheckManagedFieldLayouts()
{
    bool ok = true;
    for (const ManagedFieldLayout& layout : kEngineFieldLayouts)
        ok &= CheckManagedFieldLayout(layout);
    for (const ManagedValueSize& value : kEngineValueSizes)
        ok &= CheckManagedValueSize(value);
    return ok;
}
