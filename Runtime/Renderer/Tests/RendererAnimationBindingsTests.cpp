// The renderer's animation bindings: material reference paths, shader property paths with their
// packed value (the name hash checked against zlib), writes into the property block, reads that
// fall back to the materials, and the two plain properties.
#include <gtest/gtest.h>
#include <zlib.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RendererAnimationBindings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
void InitializeRendererClass(MessageHandler&)
{
    // The module first, as at start-up: the class registers its bindings with it.
    LoadAnimationModule();
    Renderer::InitializeClass();
}

const TestModules kBindingTestModules = {.modules = {"Camera", "Transform", "GI", "2D", "Shaders", "Animation"},
    .gameObjects = true,
    .messageHandlers = &InitializeRendererClass,
    .activeScene = true,
    .registerModules = true};

class RendererAnimationBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kBindingTestModules);
        ASSERT_NE(nullptr, GetIAnimation());
        const char* const components[] = {"Transform", "SpriteRenderer", nullptr};
        m_GameObject = CreateGameObjectWithComponents("Animated", components);
        m_Renderer = m_GameObject->QueryComponent<SpriteRenderer>();
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_GameObject);
        for (Material* material : m_Materials)
            DestroySingleObject(material);
    }

    Material& MakeMaterial()
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        m_Materials.push_back(material);
        return *material;
    }

    // The bound target, or a target with no binding when the path is refused.
    bool Bind(const IAnimationBinding& binding, const char* path, bool isPPtrCurve, CurveTarget& target, uint32_t* parsed = nullptr)
    {
        GenericBinding generic{};
        generic.isPPtrCurve = isPPtrCurve ? 1 : 0;
        if (!binding.MatchAttribute(path, isPPtrCurve, generic))
            return false;
        if (parsed != nullptr)
            *parsed = generic.attribute;
        target = CurveTarget();
        target.targetObject = m_Renderer;
        return binding.BindTarget(*m_Renderer, generic, target) != nullptr;
    }

    GameObject* m_GameObject = nullptr;
    SpriteRenderer* m_Renderer = nullptr;
    std::vector<Material*> m_Materials;
};

uint32_t ZlibNameHash(const char* name)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)))) & 0x0FFFFFFFu;
}

TEST_F(RendererAnimationBindings, MaterialReferencePathsBindAnIndexThatMustExist)
{
    const RendererAnimationBinding& binding = *GetRendererAnimationBinding();
    struct Case
    {
        const char* path;
        bool pptr;
        bool bound;
        uint32_t index;
    };
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, true, 2},
        {"m_Materials.Array.data[abc]", true, true, 0},
        {"m_Materials.Array.data[ +1]", true, true, 1},
        {"m_Materials.Array.data[-1]", true, false, 0},
        {"m_Materials.Array.data[1]", false, false, 0},
        {"m_Materials.Array.data[1", true, false, 0},
        {"m_Material.Array.data[1]", true, false, 0},
    };
    for (const Case& c : cases)
    {
        CurveTarget target;
        uint32_t parsed = 0;
        EXPECT_EQ(c.bound, Bind(binding, c.path, c.pptr, target, &parsed)) << c.path;
        if (c.bound)
            EXPECT_EQ(c.index, parsed) << c.path;
    }
    m_Renderer->SetMaterialCount(2);
    Material& material = MakeMaterial();
    CurveTarget outside, inside;
    ASSERT_TRUE(Bind(binding, "m_Materials.Array.data[2]", true, outside));
    ASSERT_TRUE(Bind(binding, "m_Materials.Array.data[1]", true, inside));
    binding.WriteObjectReference(outside, material.GetInstanceID());
    EXPECT_EQ(0, binding.ReadObjectReference(outside)) << "slot 2 of two materials";
    binding.WriteObjectReference(inside, material.GetInstanceID());
    EXPECT_EQ(material.GetInstanceID(), m_Renderer->GetMaterialID(1));
    EXPECT_EQ(material.GetInstanceID(), binding.ReadObjectReference(inside));
}

TEST_F(RendererAnimationBindings, PropertyPathsPackKindComponentAndTheNameHash)
{
    const RendererMaterialAnimationBinding& binding = *GetRendererMaterialAnimationBinding();
    using Kind = RendererMaterialAnimationBinding;
    struct Case
    {
        const char* path;
        bool bound;
        const char* name;
        uint32_t kind;
        uint32_t component;
    };
    const Case cases[] = {
        {"material._Color.a", true, "_Color", Kind::kColorComponent, 3},
        {"material._MainTex_ST.z", true, "_MainTex_ST", Kind::kVectorComponent, 2},
        {"material._Cutoff", true, "_Cutoff", Kind::kFloat, 0},
        {"material._Color.rgb", false, "", 0, 0},
        {"material._Color.q", false, "", 0, 0},
        {"material._Color.", false, "", 0, 0},
        {"materials._Color.r", false, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic{};
        ASSERT_EQ(c.bound, binding.MatchAttribute(c.path, false, generic)) << c.path;
        if (!c.bound)
            continue;
        EXPECT_EQ(ZlibNameHash(c.name), generic.attribute & 0x0FFFFFFFu) << c.path;
        EXPECT_EQ(c.kind, Kind::GetKind(generic.attribute)) << c.path;
        EXPECT_EQ(c.component, Kind::GetComponent(generic.attribute)) << c.path;
        // Binding resolves the hash to the registered name's ID.
        CurveTarget target;
        target.targetObject = m_Renderer;
        ASSERT_NE(nullptr, binding.BindTarget(*m_Renderer, generic, target)) << c.path;
        EXPECT_EQ(uint32_t(FastPropertyName(c.name).index), target.GetPropertyIndex() & 0x0FFFFFFFu) << c.path;
        EXPECT_EQ(generic.attribute & 0xF0000000u, target.GetPropertyIndex() & 0xF0000000u) << c.path;
    }
    GenericBinding generic{};
    EXPECT_FALSE(binding.MatchAttribute("material._Color.r", true, generic)) << "object-reference curves are not properties";
}

TEST_F(RendererAnimationBindings, WritesGoIntoTheBlockAndReadsFallBackToTheMaterials)
{
    const RendererMaterialAnimationBinding& binding = *GetRendererMaterialAnimationBinding();
    ASSERT_EQ(nullptr, m_Renderer->GetCustomProperties());
    CurveTarget red;
    ASSERT_TRUE(Bind(binding, "material._Color.r", false, red));
    binding.WriteFloat(red, 0.5f);
    const ShaderPropertySheet* block = m_Renderer->GetCustomProperties();
    ASSERT_NE(nullptr, block);
    const int index = block->FindVectorProperty(FastPropertyName("_Color"));
    ASSERT_GE(index, 0);
    const Vector4f value = block->GetVector(index);
    EXPECT_EQ(Vector4f(0.5f, 0, 0, 0), value);
    EXPECT_NE(0u, block->GetDescriptor(index) & kShaderPropertyColorBit) << "stored as a colour";
    EXPECT_EQ(0.5f, binding.ReadFloat(red));

    // The block has no "_Tint": the first material holding it answers.
    m_Renderer->SetMaterialCount(2);
    Material& plain = MakeMaterial();
    Material& tinted = MakeMaterial();
    SharedMaterialData* data = tinted.AcquireSharedMaterialData();
    ASSERT_NE(nullptr, data);
    data->properties.SetVector(FastPropertyName("_Tint"), Vector4f(0.1f, 0.7f, 0.3f, 1.0f), kShaderPropertyFlagColor);
    data->Release();
    m_Renderer->SetMaterial(plain.GetInstanceID(), 0);
    m_Renderer->SetMaterial(tinted.GetInstanceID(), 1);
    CurveTarget green;
    ASSERT_TRUE(Bind(binding, "material._Tint.g", false, green));
    EXPECT_FLOAT_EQ(0.7f, binding.ReadFloat(green));
    CurveTarget missing;
    ASSERT_TRUE(Bind(binding, "material._Nowhere", false, missing));
    EXPECT_EQ(0.0f, binding.ReadFloat(missing));
}

namespace
{
// The GI module as the binding reaches it: the emission colours it is told.
class EmissionRecorder : public IEnlighten
{
public:
    bool UpdateEmissiveColor(Renderer* renderer, const ColorRGBAf& colour) override
    {
        renderers.push_back(renderer);
        colours.push_back(Vector4f(colour.r, colour.g, colour.b, colour.a));
        return true;
    }
    bool QueueRendererAlbedoUpdate(int32_t) override { return false; }
    void GetGIDataFolder(int32_t, int32_t, basic_string&) const override {}
    void OnSceneLoaded(int32_t) override {}
    void UpdateFromSceneMapping(int32_t, const char*, const EnlightenSceneMapping&) override {}
    int32_t LoadGIData(int32_t, const char*, const EnlightenSceneMapping&) override { return 1; }
    void QueueAllAlbedoUpdates() override {}
    void InvalidateEnvironment() override {}
    void SuspendUpdates() override {}
    void NoOperation() override {}
    bool IsConverged() const override { return true; }
    bool GetSynchronousMode() const override { return false; }
    void SetSynchronousMode(bool) override {}
    int32_t GetEnvironmentResolution() const override { return 8; }
    bool SetEnvironmentData(const float*, size_t) override { return false; }
    size_t GetPendingAlbedoUpdateCount() const override { return 0; }
    void UpdateVisibleLights(const ActiveLight*, size_t) override {}

    std::vector<Renderer*> renderers;
    std::vector<Vector4f> colours;
};

// The recorder is the GI module while the scope lives.
class GIModuleScope
{
public:
    explicit GIModuleScope(IEnlighten* module) : m_Previous(GetGIModule()) { SetGIModule(module); }
    ~GIModuleScope() { SetGIModule(m_Previous); }

private:
    IEnlighten* m_Previous;
};
} // namespace

TEST_F(RendererAnimationBindings, AnEmissionColourGoesToTheGIAfterItsBlueChannel)
{
    const RendererMaterialAnimationBinding& binding = *GetRendererMaterialAnimationBinding();
    EmissionRecorder gi;
    GIModuleScope scope(&gi);
    const struct
    {
        const char* name;
        uint16_t dynamicLightmapIndex;
        std::vector<const char*> paths;
        size_t told;
    } cases[] = {
        {"red and green alone", 0, {"material._EmissionColor.r", "material._EmissionColor.g"}, 0},
        {"then blue: the whole colour", 0, {"material._EmissionColor.r", "material._EmissionColor.g", "material._EmissionColor.b"}, 1},
        {"a vector's z as well", 3, {"material._EmissionColor.z"}, 1},
        {"another colour's blue", 0, {"material._Color.b"}, 0},
        {"a renderer outside the real-time lightmaps", 0xFFFE, {"material._EmissionColor.b"}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gi.renderers.clear();
        gi.colours.clear();
        m_Renderer->GetRendererData().dynamicLightmapIndex = c.dynamicLightmapIndex;
        float value = 0.25f;
        for (const char* path : c.paths)
        {
            CurveTarget target;
            ASSERT_TRUE(Bind(binding, path, false, target));
            binding.WriteFloat(target, value);
            value += 0.25f;
        }
        ASSERT_EQ(c.told, gi.colours.size());
        if (c.told == 0)
            continue;
        EXPECT_EQ(m_Renderer, gi.renderers[0]);
        const ShaderPropertySheet& block = *m_Renderer->GetCustomProperties();
        EXPECT_EQ(block.GetVector(block.FindVectorProperty(FastPropertyName("_EmissionColor"))), gi.colours[0]);
        if (c.paths.size() == 3)
            EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 0.0f), gi.colours[0]);
    }
}

TEST_F(RendererAnimationBindings, SortingOrderRoundsHalfUpAndKeepsSixteenBits)
{
    GenericPropertyBinding<16>& binding = *GetRendererPropertyBinding();
    CurveTarget order;
    ASSERT_TRUE(Bind(binding, "m_SortingOrder", false, order));
    struct Case
    {
        float written;
        int16_t stored;
    };
    for (const Case& c : {Case{2.5f, 3}, Case{-2.5f, -2}, Case{40000.0f, -25536}, Case{7.0f, 7}})
    {
        binding.WriteFloat(order, c.written);
        EXPECT_EQ(c.stored, m_Renderer->GetSortingOrder()) << c.written;
        EXPECT_EQ(float(c.stored), binding.ReadFloat(order)) << c.written;
    }
    binding.WriteFloat(order, std::nanf(""));
    EXPECT_EQ(7, m_Renderer->GetSortingOrder()) << "NaN sets nothing";

    CurveTarget shadows;
    ASSERT_TRUE(Bind(binding, "m_ReceiveShadows", false, shadows));
    EXPECT_EQ(0.0f, binding.ReadFloat(shadows)) << "sprites receive no shadows";
    binding.WriteFloat(shadows, 0.5f);
    EXPECT_EQ(1.0f, binding.ReadFloat(shadows));
    binding.WriteFloat(shadows, 0.0005f);
    EXPECT_EQ(0.0f, binding.ReadFloat(shadows));
    GenericBinding generic{};
    EXPECT_FALSE(binding.MatchAttribute("m_SortingOrder", true, generic)) << "never an object-reference curve";
    EXPECT_FALSE(binding.MatchAttribute("m_SortingLayer", false, generic));
}
} // namespace
