// The native scripting-class tables and the layout guard against the built assemblies.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Mono/ManagedLayoutGuard.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Harness/ManagedTestHost.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassTables.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/UI/UIScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

namespace
{
bool IsRequired(const ScriptingClassSlotDefinition& slot)
{
    return slot.kind == kScriptingRequiredClass || slot.kind == kScriptingRequiredMethod;
}
}

TEST(CoreTables, RequiredSlotsResolve)
{
    size_t requiredSlots = 0;
    for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
    {
        for (const ScriptingClassTableDescription& (*describe)() : declaration->scriptingClassTables)
        {
            const ScriptingClassTableDescription& table = describe();
            LogCollector log;
            FillScriptingClassTable(table);
            for (const std::string& message : log.Messages())
                ADD_FAILURE() << table.name << ": " << message;
            void** slots = reinterpret_cast<void**>(*table.tablePointer);
            ASSERT_NE(nullptr, slots) << table.name;
            for (size_t i = 0; i < table.slotCount; ++i)
            {
                const ScriptingClassSlotDefinition& slot = table.slots[i];
                requiredSlots += IsRequired(slot) ? 1 : 0;
                if (IsRequired(slot))
                    EXPECT_NE(nullptr, slots[i]) << table.name << " slot " << i << ": " << slot.nameSpace << "." << slot.className << " "
                                                 << (slot.methodName != nullptr ? slot.methodName : "");
            }
        }
    }
    // The core table alone requires 185 classes and 73 methods.
    EXPECT_GT(requiredSlots, 258u);
}

// Every public top-level type of every module resolves through "KestuEngine.dll" to itself.
TEST(CoreTables, FacadeForwardsEveryPublicType)
{
    MonoManager& manager = GetMonoManager();
    ASSERT_EQ("KestuEngine.dll", std::string(manager.GetAssemblyNames()[0].c_str()));
    MonoImage* facade = reinterpret_cast<MonoImage*>(manager.GetAssemblyImage(0));
    ASSERT_NE(nullptr, facade);
    EXPECT_EQ(reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", "Object")), mono_class_from_name(facade, "KestuEngine", "Object"));
    int forwarded = 0;
    for (int32_t i = 1; i < manager.GetAssemblyCount(); ++i)
    {
        // Script assemblies (the canvas UI system's) are not modules: the facade leaves them out.
        if (manager.GetAssemblyNames()[i] == kManagedTestAssemblyName || manager.GetAssemblyTypes()[size_t(i)] == kScriptAssemblyType)
            continue;
        dynamic_array<ScriptingClassPtr, 0> classes(MemLabelIdentifier::TempAlloc);
        ScriptingImageGetClasses(manager.GetAssemblyImage(i), classes);
        for (ScriptingClassPtr scriptingClass : classes)
        {
            MonoClass* klass = reinterpret_cast<MonoClass*>(scriptingClass);
            if (mono_class_get_nesting_type(klass) != nullptr ||
                (mono_class_get_flags(klass) & MONO_TYPE_ATTR_VISIBILITY_MASK) != MONO_TYPE_ATTR_PUBLIC)
                continue;
            EXPECT_EQ(klass, mono_class_from_name(facade, mono_class_get_namespace(klass), mono_class_get_name(klass)))
                << mono_class_get_namespace(klass) << "." << mono_class_get_name(klass);
            ++forwarded;
        }
    }
    EXPECT_GT(forwarded, 300);
}

TEST(CoreTables, BootConfigDataIsWrappedByTheTableMethod)
{
    ScriptingMethodPtr wrap = GetCoreScriptingClasses().bootConfigDataWrapBootConfigData;
    ASSERT_NE(nullptr, wrap);
    ScriptingInvocation invocation(wrap);
    invocation.Arguments().AddIntPtr(0x1000);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr wrapper = invocation.Invoke(&exception);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_STREQ("BootConfigData", ScriptingClassGetName(ScriptingObjectGetClass(wrapper)));
    ScriptingInvocation zero(wrap);
    zero.Arguments().AddIntPtr(0);
    zero.SetLogException(false);
    EXPECT_EQ(nullptr, zero.Invoke(&exception));
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))));
}

TEST(ManagedLayoutGuard, ObjectPointerAndSceneHandle)
{
    MonoClass* object = reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", "Object"));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(16u, mono_field_get_offset(mono_class_get_field_from_name(object, "m_CachedPtr")));
    MonoClass* scene = reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "Scene"));
    ASSERT_NE(nullptr, scene);
    uint32_t alignment = 0;
    EXPECT_EQ(4, mono_class_value_size(scene, &alignment));
    EXPECT_TRUE(CheckManagedRuntimeLayout());
    EXPECT_TRUE(CheckManagedFieldLayouts());
}

// The maths values as native code lays them out, and the native block pointers of the two
// classes that own one.
TEST(ManagedLayoutGuard, Maths)
{
    const std::pair<const char*, int32_t> sizes[] = {{"Vector2", 8}, {"Vector3", 12}, {"Vector4", 16}, {"Quaternion", 16},
        {"Matrix4x4", 64}, {"Color", 16}, {"Color32", 4}, {"Rect", 16}, {"Bounds", 24}, {"Ray", 24}, {"Plane", 16},
        {"GradientColorKey", 20}, {"GradientAlphaKey", 8}, {"LayerMask", 4}};
    for (const auto& [name, size] : sizes)
    {
        MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", name));
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_TRUE(mono_class_is_valuetype(klass)) << name;
        uint32_t alignment = 0;
        EXPECT_EQ(size, mono_class_value_size(klass, &alignment)) << name;
    }
    for (const char* name : {"RectOffset", "Gradient"})
    {
        MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", name));
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_EQ(16u, mono_field_get_offset(mono_class_get_field_from_name(klass, "m_Ptr"))) << name;
    }
}

// The animation records native code fills: the event's fields in the stored order, ending with
// the state and clip information; the parameter record's five fields; and the module tables the
// animation and audio code look classes up in.
TEST(ManagedLayoutGuard, Animation)
{
    const char* animation = "KestuEngine.AnimationModule.dll";
    MonoClass* event = reinterpret_cast<MonoClass*>(FindScriptingClass(animation, "KestuEngine", "AnimationEvent"));
    ASSERT_NE(nullptr, event);
    const std::pair<const char*, uint32_t> eventFields[] = {{"m_Time", 16}, {"m_FunctionName", 24}, {"m_StringParameter", 32},
        {"m_ObjectReferenceParameter", 40}, {"m_FloatParameter", 48}, {"m_IntParameter", 52}, {"m_MessageOptions", 56}, {"m_Source", 60},
        {"m_StateSender", 64}, {"m_AnimatorStateInfo", 72}, {"m_AnimatorClipInfo", 108}};
    for (const auto& [name, offset] : eventFields)
        EXPECT_EQ(offset, mono_field_get_offset(mono_class_get_field_from_name(event, name))) << name;

    MonoClass* parameter = reinterpret_cast<MonoClass*>(FindScriptingClass(animation, "KestuEngine", "AnimatorControllerParameter"));
    ASSERT_NE(nullptr, parameter);
    const std::pair<const char*, uint32_t> parameterFields[] = {
        {"m_Name", 16}, {"m_Type", 24}, {"m_DefaultFloat", 28}, {"m_DefaultInt", 32}, {"m_DefaultBool", 36}};
    for (const auto& [name, offset] : parameterFields)
        EXPECT_EQ(offset, mono_field_get_offset(mono_class_get_field_from_name(parameter, name))) << name;

    const std::pair<const char*, int32_t> sizes[] = {{"AnimatorStateInfo", 36}, {"AnimatorClipInfo", 8}};
    for (const auto& [name, size] : sizes)
    {
        MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(animation, "KestuEngine", name));
        ASSERT_NE(nullptr, klass) << name;
        uint32_t alignment = 0;
        EXPECT_EQ(size, mono_class_value_size(klass, &alignment)) << name;
    }

    std::map<std::string, size_t> slots;
    for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
    {
        for (const ScriptingClassTableDescription& (*describe)() : declaration->scriptingClassTables)
            slots[describe().name] = describe().slotCount;
    }
    EXPECT_EQ(35u, slots["AnimationScriptingClasses"]);
    EXPECT_EQ(11u, slots["AudioScriptingClasses"]);
}

// The physics values that queries take by address: one-byte flags pad the contact filter's
// mask to +8; the 3D hit record the canvas raycasters read is 44 bytes.
TEST(ManagedLayoutGuard, Physics)
{
    const char* physics = "KestuEngine.Physics2DModule.dll";
    MonoClass* filter = reinterpret_cast<MonoClass*>(FindScriptingClass(physics, "KestuEngine", "ContactFilter2D"));
    ASSERT_NE(nullptr, filter);
    uint32_t alignment = 0;
    EXPECT_EQ(28, mono_class_value_size(filter, &alignment));
    EXPECT_EQ(uint32_t(kScriptingObjectHeaderSize + 8), mono_field_get_offset(mono_class_get_field_from_name(filter, "layerMask")));
    MonoClass* scene = reinterpret_cast<MonoClass*>(FindScriptingClass(physics, "KestuEngine", "PhysicsScene2D"));
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(4, mono_class_value_size(scene, &alignment));
    MonoClass* hit = reinterpret_cast<MonoClass*>(FindScriptingClass(physics, "KestuEngine", "RaycastHit2D"));
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ(36, mono_class_value_size(hit, &alignment));
    MonoClass* hit3D = reinterpret_cast<MonoClass*>(FindScriptingClass("KestuEngine.PhysicsModule.dll", "KestuEngine", "RaycastHit"));
    ASSERT_NE(nullptr, hit3D);
    EXPECT_EQ(44, mono_class_value_size(hit3D, &alignment));
    EXPECT_EQ(uint32_t(kScriptingObjectHeaderSize + 40), mono_field_get_offset(mono_class_get_field_from_name(hit3D, "m_Collider")));
    EXPECT_TRUE(CheckManagedFieldLayouts());
}

TEST(ManagedLayoutGuard, AWrongValueSizeIsReported)
{
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(CheckManagedValueSize({kCoreModuleAssemblyName, "KestuEngine.SceneManagement", "Scene", 8}));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Managed layout of KestuEngine.SceneManagement.Scene does not match the engine: its value size is 4, native code expects 8.",
        log.Messages()[0]);
    EXPECT_TRUE(CheckManagedValueSize({kCoreModuleAssemblyName, "KestuEngine", "NoSuchValue", 8}));
}

namespace
{
uint32_t LiveFieldOffset(const char* nameSpace, const char* className, const char* field)
{
    MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, nameSpace, className));
    MonoClassField* found = klass != nullptr ? mono_class_get_field_from_name(klass, field) : nullptr;
    return found != nullptr ? mono_field_get_offset(found) : 0;
}

int32_t LiveValueSize(const char* nameSpace, const char* className)
{
    MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(kCoreModuleAssemblyName, nameSpace, className));
    uint32_t alignment = 0;
    return klass != nullptr && mono_class_is_valuetype(klass) ? mono_class_value_size(klass, &alignment) : -1;
}
}

// The operation handle comes first although a delegate follows it (auto layout would move it
// behind the reference); the scene loads take their parameters by address.
TEST(ManagedLayoutGuard, AsyncOperationAndScenes)
{
    EXPECT_EQ(16u, LiveFieldOffset("KestuEngine", "AsyncOperation", "m_Ptr"));
    EXPECT_EQ(8, LiveValueSize("KestuEngine.SceneManagement", "LoadSceneParameters"));
    EXPECT_EQ(20u, LiveFieldOffset("KestuEngine.SceneManagement", "LoadSceneParameters", "localPhysicsMode"));
    EXPECT_TRUE(CheckManagedFieldLayouts());
}

// Key arrays are copied as native keys; the curve and the tracked reference own a pointer.
TEST(ManagedLayoutGuard, Curves)
{
    EXPECT_EQ(16u, LiveFieldOffset("KestuEngine", "AnimationCurve", "m_Ptr"));
    EXPECT_EQ(16u, LiveFieldOffset("KestuEngine", "TrackedReference", "m_Ptr"));
    EXPECT_EQ(28, LiveValueSize("KestuEngine", "Keyframe"));
    EXPECT_EQ(16u + 24u, LiveFieldOffset("KestuEngine", "Keyframe", "m_OutWeight"));
}

// The touch is copied byte for byte; the keyboard's record and arguments are read by address.
TEST(ManagedLayoutGuard, Input)
{
    EXPECT_EQ(68, LiveValueSize("KestuEngine", "Touch"));
    EXPECT_EQ(16u + 64u, LiveFieldOffset("KestuEngine", "Touch", "m_AzimuthAngle"));
    EXPECT_EQ(24, LiveValueSize("KestuEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments"));
    EXPECT_EQ(16u, LiveFieldOffset("KestuEngine", "TouchScreenKeyboard", "m_Ptr"));
}

// The text generator's handle leads its fields; its records have the native sizes; the canvas
// and text modules' tables find their classes and callbacks in the real assemblies.
TEST(ManagedLayoutGuard, Text)
{
    const char* text = "KestuEngine.TextRenderingModule.dll";
    MonoClass* generator = reinterpret_cast<MonoClass*>(FindScriptingClass(text, "KestuEngine", "TextGenerator"));
    ASSERT_NE(nullptr, generator);
    EXPECT_EQ(uint32_t(kScriptingObjectHeaderSize), mono_field_get_offset(mono_class_get_field_from_name(generator, "m_Ptr")));
    const std::pair<const char*, int32_t> sizes[] = {{"UIVertex", 76}, {"UICharInfo", 12}, {"UILineInfo", 16}};
    for (const auto& [name, size] : sizes)
    {
        MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(text, "KestuEngine", name));
        ASSERT_NE(nullptr, klass) << name;
        uint32_t alignment = 0;
        EXPECT_EQ(size, mono_class_value_size(klass, &alignment)) << name;
    }
    const TextRenderingScriptingClasses& textTable = GetTextRenderingScriptingClasses();
    EXPECT_EQ(textTable.textGenerator, FindScriptingClass(text, "KestuEngine", "TextGenerator"));
    EXPECT_NE(nullptr, textTable.uiVertex);
    EXPECT_NE(nullptr, textTable.uiCharInfo);
    EXPECT_NE(nullptr, textTable.uiLineInfo);
    EXPECT_NE(nullptr, textTable.fontInvokeTextureRebuilt_Internal);
    EXPECT_NE(nullptr, GetUIScriptingClasses().canvasSendWillRenderCanvases);
    EXPECT_TRUE(CheckManagedFieldLayouts());
}

// The Game Center records the service fills in place: references pointer-sized, flags and dates
// 32-bit integers, in declaration order; the leaderboard peer's handle comes first.
TEST(ManagedLayoutGuard, ModulesGameCenter)
{
    const char* gameCenter = "KestuEngine.GameCenterModule.dll";
    const char* nameSpace = "KestuEngine.SocialPlatforms.GameCenter";
    const std::pair<const char*, int32_t> sizes[] = {
        {"GcUserProfileData", 32}, {"GcAchievementData", 32}, {"GcAchievementDescriptionData", 48}, {"GcScoreData", 48}};
    for (const auto& [name, size] : sizes)
    {
        MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(gameCenter, nameSpace, name));
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_TRUE(mono_class_is_valuetype(klass)) << name;
        uint32_t alignment = 0;
        EXPECT_EQ(size, mono_class_value_size(klass, &alignment)) << name;
    }
    const std::tuple<const char*, const char*, uint32_t> fields[] = {{"GcScoreData", "m_ValueLow", 8}, {"GcScoreData", "m_ValueHigh", 12},
        {"GcScoreData", "m_Date", 16}, {"GcScoreData", "m_FormattedValue", 24}, {"GcScoreData", "m_PlayerID", 32}, {"GcScoreData", "m_Rank", 40},
        {"GcAchievementData", "m_PercentCompleted", 8}, {"GcAchievementData", "m_Completed", 16}, {"GcAchievementData", "m_Hidden", 20},
        {"GcAchievementData", "m_LastReportedDate", 24}, {"GcUserProfileData", "isFriend", 16}, {"GcUserProfileData", "image", 24},
        {"GcAchievementDescriptionData", "m_Hidden", 40}, {"GcAchievementDescriptionData", "m_Points", 44}};
    for (const auto& [className, field, offset] : fields)
    {
        MonoClass* klass = reinterpret_cast<MonoClass*>(FindScriptingClass(gameCenter, nameSpace, className));
        ASSERT_NE(nullptr, klass) << className;
        EXPECT_EQ(uint32_t(kScriptingObjectHeaderSize) + offset, mono_field_get_offset(mono_class_get_field_from_name(klass, field)))
            << className << "." << field;
    }
    MonoClass* peer = reinterpret_cast<MonoClass*>(FindScriptingClass(gameCenter, nameSpace, "GcLeaderboard"));
    ASSERT_NE(nullptr, peer);
    EXPECT_EQ(uint32_t(kScriptingObjectHeaderSize), mono_field_get_offset(mono_class_get_field_from_name(peer, "m_InternalLeaderboard")));
}

// The particle records travel by address: the particle is 124 bytes, the emission's ten one-byte
// flags follow it.
TEST(ManagedLayoutGuard, ModulesParticles)
{
    const char* particles = "KestuEngine.ParticleSystemModule.dll";
    MonoClass* system = reinterpret_cast<MonoClass*>(FindScriptingClass(particles, "KestuEngine", "ParticleSystem"));
    ASSERT_NE(nullptr, system);
    void* iterator = nullptr;
    std::map<std::string, MonoClass*> nested;
    while (MonoClass* klass = mono_class_get_nested_types(system, &iterator))
        nested[mono_class_get_name(klass)] = klass;
    ASSERT_EQ(1u, nested.count("Particle"));
    ASSERT_EQ(1u, nested.count("EmitParams"));
    uint32_t alignment = 0;
    EXPECT_EQ(124, mono_class_value_size(nested["Particle"], &alignment));
    EXPECT_EQ(136, mono_class_value_size(nested["EmitParams"], &alignment));
    const char* flags[] = {"m_PositionSet", "m_VelocitySet", "m_AxisOfRotationSet", "m_RotationSet", "m_AngularVelocitySet", "m_StartSizeSet",
        "m_StartColorSet", "m_RandomSeedSet", "m_StartLifetimeSet", "m_ApplyShapeToPosition"};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(uint32_t(kScriptingObjectHeaderSize) + 124 + i, mono_field_get_offset(mono_class_get_field_from_name(nested["EmitParams"], flags[i])))
            << flags[i];
    // The start colour: the mode, the two gradients, the two colours. The start-up guard finds
    // the nested types by their "Outer/Nested" names.
    MonoClass* gradient = reinterpret_cast<MonoClass*>(FindScriptingClass(particles, "KestuEngine", "ParticleSystem/MinMaxGradient"));
    ASSERT_EQ(nested["MinMaxGradient"], gradient);
    EXPECT_EQ(56, mono_class_value_size(gradient, &alignment));
    const std::pair<const char*, uint32_t> gradientFields[] = {{"m_Mode", 0}, {"m_GradientMin", 8}, {"m_GradientMax", 16}, {"m_ColorMin", 24}, {"m_ColorMax", 40}};
    for (const auto& [field, offset] : gradientFields)
        EXPECT_EQ(uint32_t(kScriptingObjectHeaderSize) + offset, mono_field_get_offset(mono_class_get_field_from_name(gradient, field))) << field;
    EXPECT_TRUE(CheckManagedFieldLayouts());
}
