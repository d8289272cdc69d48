// The texture-sheet module: its stored form against bytes laid out by hand, its clamps and
// consistency rule, the sprite frame records from real sprites and textures, and the
// per-particle sheet positions of the three time modes against values worked out by hand (the
// random values from a plain xorshift loop written here).
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/ParticleSystemBounds.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/TestModules.h"

// Named: the test sources build in unity batches.
namespace texturesheettest
{
using transfertest::ByteLayout;
const MemLabelId kSheetLabel = MemLabelIdentifier::Particles;

// The particle random value written out from the generator's definition: a Rand seeded with
// seed + stream, its first output's 23 low bits times the float just above 2^-23.
float ReferenceRandom(uint32_t seed, uint32_t stream)
{
    uint32_t x = seed + stream;
    uint32_t y = x * 1812433253u + 1u;
    uint32_t z = y * 1812433253u + 1u;
    uint32_t w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(w & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

// A MinMaxCurve of two constants or one, as laid out: mode, padding, scalar, minScalar, then the
// max and min curves empty (no keys, both wrap modes 2, rotation order 4).
ByteLayout& PutCurve(ByteLayout& layout, uint16_t mode, float scalar, float minScalar)
{
    layout.Put<uint16_t>(mode).Pad(2).Put(scalar).Put(minScalar);
    for (int curve = 0; curve < 2; ++curve)
        layout.Put<int32_t>(0).Put<int32_t>(2).Put<int32_t>(2).Put<int32_t>(4);
    return layout;
}

struct StoredSheet
{
    int32_t mode = 0, timeMode = 0;
    float fps = 30.0f;
    float frameScalar = 0.5f, frameMin = 0.5f;
    float speedX = 0.0f, speedY = 1.0f;
    int32_t tilesX = 1, tilesY = 1, animationType = 0, rowIndex = 0;
    float cycles = 1.0f;
    std::vector<int32_t> sprites = {0};

    ByteLayout Lay() const
    {
        ByteLayout layout;
        layout.Put<uint8_t>(1).Pad(3).Put(mode).Put(timeMode).Put(fps);
        PutCurve(layout, kMinMaxCurveTwoScalars, frameScalar, frameMin);
        PutCurve(layout, kMinMaxCurveScalar, 0.25f, 0.25f);
        layout.Put(speedX).Put(speedY).Put(tilesX).Put(tilesY).Put(animationType).Put(rowIndex).Put(cycles);
        layout.Put<int32_t>(5).Put<uint8_t>(0).Pad(3);
        layout.Put(int32_t(sprites.size()));
        for (int32_t id : sprites)
            layout.Reference(id);
        return layout.Put(1.0f).Put(0.5f);
    }
};

// count particles with their ages, seeds and, where given, velocities and start lifetimes.
struct Particles
{
    explicit Particles(size_t count) { store.SetParticleCount(count); }
    ~Particles() { store.Release(); }
    ParticleSystemParticles& store = *new ParticleSystemParticles(kSheetLabel);
};

// The frame buffer as the renderer sizes it, marked so that unwritten entries show.
std::vector<float> FrameBuffer(size_t count)
{
    return std::vector<float>((count + 3) & ~size_t(3), -7.0f);
}

const uint32_t kSeeds[4] = {692788716u, 601952211u, 495557956u, 337019225u};
// Its random-row value is exactly 1 (23 set bits).
const uint32_t kTopRowSeed = 148879u;

TEST(UVModuleData, ANewModuleHasTheDefaults)
{
    UVModule module(kSheetLabel);
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(0, module.mode);
    EXPECT_EQ(0, module.timeMode);
    EXPECT_EQ(1, module.tilesX);
    EXPECT_EQ(1, module.tilesY);
    EXPECT_EQ(1.0f, module.cycles);
    EXPECT_EQ(30.0f, module.fps);
    EXPECT_EQ(kMinMaxCurveCurve, module.frameOverTime.minMaxState);
    EXPECT_EQ(0.0f, module.frameOverTime.Evaluate(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(0.9999f, module.frameOverTime.Evaluate(1.0f, 0.0f));
    EXPECT_EQ(kMinMaxCurveScalar, module.startFrame.minMaxState);
    EXPECT_EQ(0.0f, module.startFrame.scalar);
    EXPECT_TRUE(module.randomRow);
    EXPECT_EQ(-1, module.uvChannelMask);
    ASSERT_EQ(1u, module.sprites.size());
    EXPECT_EQ(0, module.sprites[0].sprite.GetInstanceID());

    module.sprites.resize_initialized(3, SpriteData());
    module.sprites[0].sprite = PPtr<Object>(41);
    module.sprites[1].sprite = PPtr<Object>(42);
    module.Reset();
    ASSERT_EQ(1u, module.sprites.size()) << "a reset keeps the first sprite only";
    EXPECT_EQ(41, module.sprites[0].sprite.GetInstanceID());
}

TEST(UVModuleData, TheLayoutReadsBytesLaidOutByHandAndClamps)
{
    struct Case
    {
        StoredSheet stored;
        int32_t mode, timeMode;
        float fps, frameScalar, frameMin, speedX, speedY;
        int32_t tilesX, animationType;
        float cycles;
    };
    Case cases[3];
    cases[0].stored.mode = 5, cases[0].stored.timeMode = 7, cases[0].stored.fps = 0.0f, cases[0].stored.frameScalar = 1.5f,
    cases[0].stored.frameMin = -0.5f, cases[0].stored.speedX = -1.0f, cases[0].stored.speedY = 2.0f, cases[0].stored.tilesX = 0,
    cases[0].stored.cycles = 0.5f, cases[0].stored.animationType = 4;
    cases[0].mode = 1, cases[0].timeMode = 2, cases[0].fps = 0.0001f, cases[0].frameScalar = 0.9999f, cases[0].frameMin = 0.0f,
    cases[0].speedX = 0.0f, cases[0].speedY = 2.0f, cases[0].tilesX = 1, cases[0].animationType = 1, cases[0].cycles = 1.0f;
    cases[1].stored.mode = -3, cases[1].stored.timeMode = -1, cases[1].stored.fps = 1e6f, cases[1].stored.tilesX = -4,
    cases[1].stored.cycles = 3.5f, cases[1].stored.animationType = -2;
    cases[1].mode = 0, cases[1].timeMode = 0, cases[1].fps = 100000.0f, cases[1].frameScalar = 0.5f, cases[1].frameMin = 0.5f,
    cases[1].speedX = 0.0f, cases[1].speedY = 1.0f, cases[1].tilesX = 1, cases[1].animationType = 0, cases[1].cycles = 3.5f;
    // Values that are not finite take the field's default.
    cases[2].stored.fps = NAN, cases[2].stored.cycles = INFINITY, cases[2].stored.speedY = NAN, cases[2].stored.frameScalar = NAN;
    cases[2].mode = 0, cases[2].timeMode = 0, cases[2].fps = 30.0f, cases[2].frameScalar = 0.9999f, cases[2].frameMin = 0.5f,
    cases[2].speedX = 0.0f, cases[2].speedY = 1.0f, cases[2].tilesX = 1, cases[2].animationType = 0, cases[2].cycles = 1.0f;
    for (size_t i = 0; i < 3; ++i)
    {
        const Case& c = cases[i];
        const ByteLayout bytes = c.stored.Lay();
        UVModule module(kSheetLabel);
        EXPECT_EQ(bytes.Bytes().size(), transfertest::ReadLayout(bytes.Bytes(), module)) << i;
        EXPECT_TRUE(module.enabled);
        EXPECT_EQ(c.mode, module.mode) << i;
        EXPECT_EQ(c.timeMode, module.timeMode) << i;
        EXPECT_EQ(c.fps, module.fps) << i;
        EXPECT_EQ(kMinMaxCurveTwoScalars, module.frameOverTime.minMaxState);
        EXPECT_EQ(c.frameScalar, module.frameOverTime.scalar) << i;
        EXPECT_EQ(c.frameMin, module.frameOverTime.minScalar) << i;
        EXPECT_EQ(0.25f, module.startFrame.scalar);
        EXPECT_EQ(c.speedX, module.speedRange.x) << i;
        EXPECT_EQ(c.speedY, module.speedRange.y) << i;
        EXPECT_EQ(c.tilesX, module.tilesX) << i;
        EXPECT_EQ(c.animationType, module.animationType) << i;
        EXPECT_EQ(c.cycles, module.cycles) << i;
        EXPECT_EQ(5, module.uvChannelMask);
        EXPECT_FALSE(module.randomRow);
        EXPECT_EQ(1.0f, module.flipU);
        EXPECT_EQ(0.5f, module.flipV);
    }
}

TEST(UVModuleData, TheRowIndexIsBroughtIntoTheSheetByTheConsistencyCheck)
{
    const struct
    {
        int32_t stored, tilesY, checked;
    } cases[] = {{9, 4, 3}, {-2, 4, 0}, {2, 4, 2}, {5, 1, 0}};
    for (const auto& c : cases)
    {
        StoredSheet stored;
        stored.rowIndex = c.stored;
        stored.tilesY = c.tilesY;
        UVModule module(kSheetLabel);
        transfertest::ReadLayout(stored.Lay().Bytes(), module);
        EXPECT_EQ(c.stored, module.rowIndex) << "not clamped by the read";
        module.CheckConsistency();
        EXPECT_EQ(c.checked, module.rowIndex) << c.stored << " of " << c.tilesY;
    }
}

TEST(UVModuleData, TheWriterWritesTheValueThenClampsIt)
{
    UVModule module(kSheetLabel);
    module.enabled = true;
    module.frameOverTime.Initialize(kMinMaxCurveTwoScalars, 0.5f);
    module.startFrame.Initialize(kMinMaxCurveScalar, 0.25f);
    module.tilesX = 0;
    module.uvChannelMask = 5;
    module.randomRow = false;
    module.flipU = 1.0f;
    module.flipV = 0.5f;
    module.sprites[0].sprite = PPtr<Object>(0);
    StoredSheet expected;
    expected.tilesX = 0;
    EXPECT_EQ(expected.Lay().Bytes(), transfertest::Write(module));
    EXPECT_EQ(1, module.tilesX);
}

// A stored form that holds only some of the fields.
struct StoredSheetPart
{
    int32_t tilesX = 0;
    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tilesX, "tilesX");
    }
};

TEST(UVModuleData, FieldsTheDataLacksKeepTheirValueAndAreStillClamped)
{
    StoredSheetPart stored;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    const transfertest::Bytes bytes = transfertest::WriteWithTree(stored, tree);
    UVModule module(kSheetLabel);
    module.enabled = true;
    module.cycles = 0.5f;
    module.fps = 1e9f;
    module.tilesY = 3;
    module.rowIndex = 7;
    transfertest::ReadTolerant(tree, bytes, module);
    EXPECT_EQ(1, module.tilesX) << "stored 0";
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(3, module.tilesY);
    EXPECT_EQ(1.0f, module.cycles);
    EXPECT_EQ(100000.0f, module.fps);
    EXPECT_EQ(7, module.rowIndex);
    ASSERT_EQ(1u, module.sprites.size());
}

TEST(UVModuleData, TheReferenceVisitRemapsEverySprite)
{
    UVModule module(kSheetLabel);
    module.sprites.resize_initialized(3, SpriteData());
    module.sprites[0].sprite = PPtr<Object>(10);
    module.sprites[1].sprite = PPtr<Object>(0);
    module.sprites[2].sprite = PPtr<Object>(30);
    std::vector<int32_t> seen;
    PPtrVisitTransfer visit(
        [](void* userData, int32_t id, uint32_t) {
            static_cast<std::vector<int32_t>*>(userData)->push_back(id);
            return id == 0 ? 0 : id + 1;
        },
        &seen, true);
    visit.Transfer(module, "Base");
    EXPECT_EQ((std::vector<int32_t>{10, 0, 30}), seen);
    EXPECT_EQ(11, module.sprites[0].sprite.GetInstanceID());
    EXPECT_EQ(0, module.sprites[1].sprite.GetInstanceID());
    EXPECT_EQ(31, module.sprites[2].sprite.GetInstanceID());
}

const TestModules kSpriteTestModules = {.modules = {"2D", "Graphics", "Misc", "ParticleSystem"}};

// The recorder as the device, a 128 x 64 atlas, a second texture, and sprites made in it.
class SpriteFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kSpriteTestModules);
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&m_Device);
        m_Atlas = NewTexture(128, 64);
        m_Other = NewTexture(64, 64);
        m_Module.enabled = true;
        m_Module.mode = 1;
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    Texture2D* NewTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        m_Objects.push_back(texture);
        return texture;
    }
    Sprite* NewSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float downscale = 1.0f)
    {
        Sprite* sprite = ProduceObject<Sprite>();
        m_Objects.push_back(sprite);
        sprite->SetPivot(pivot);
        sprite->GetRenderData().texture = texture;
        sprite->GetRenderData().textureRect = rect;
        sprite->GetRenderData().downscaleMultiplier = downscale;
        return sprite;
    }
    void SetSprites(std::initializer_list<Object*> objects)
    {
        m_Module.sprites.clear();
        for (Object* object : objects)
        {
            SpriteData entry;
            entry.sprite = PPtr<Object>(object != nullptr ? object->GetInstanceID() : 0);
            m_Module.sprites.push_back(entry);
        }
    }
    static void ExpectFrame(const UVModuleSpriteFrame& frame, Vector2f uvMin, Vector2f uvMax, Vector2f pivotOffset, Vector2f sizeScale)
    {
        EXPECT_EQ(uvMin, frame.uvMin);
        EXPECT_EQ(uvMax, frame.uvMax);
        EXPECT_EQ(pivotOffset, frame.pivotOffset);
        EXPECT_EQ(sizeScale, frame.sizeScale);
    }

    GraphicsCaps m_SavedCaps;
    GfxDeviceRecorder m_Device;
    std::vector<Object*> m_Objects;
    Texture2D* m_Atlas = nullptr;
    Texture2D* m_Other = nullptr;
    UVModule m_Module{kSheetLabel};
    ParticleRendererFrameData m_DrawData;
};

TEST_F(SpriteFrames, ANullListGivesTheFallbackRecord)
{
    SetSprites({nullptr});
    m_DrawData.spriteTexture = 99;
    m_Module.UpdateSpriteFrames(m_DrawData);
    ASSERT_EQ(1u, m_Module.spriteFrames.size());
    ExpectFrame(m_Module.spriteFrames[0], Vector2f(0, 0), Vector2f(0, 0), Vector2f(0, 0), Vector2f(1, 1));
    EXPECT_EQ(0u, m_DrawData.spriteTexture);
}

TEST_F(SpriteFrames, SpritesOfOneAtlasGiveTheirRectanglesPivotsAndScales)
{
    Sprite* first = NewSprite(m_Atlas, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    Sprite* second = NewSprite(m_Atlas, Rectf(64, 0, 32, 32), Vector2f(0.0f, 1.0f));
    SetSprites({first, second});
    m_Module.UpdateSpriteFrames(m_DrawData);
    ASSERT_EQ(2u, m_Module.spriteFrames.size());
    ExpectFrame(m_Module.spriteFrames[0], Vector2f(0, 0), Vector2f(0.5f, 1.0f), Vector2f(0, 0), Vector2f(1, 1));
    ExpectFrame(m_Module.spriteFrames[1], Vector2f(0.5f, 0), Vector2f(0.75f, 0.5f), Vector2f(0.5f, -0.5f), Vector2f(0.5f, 0.5f));
    EXPECT_NE(0u, m_Atlas->GetTextureID());
    EXPECT_EQ(m_Atlas->GetTextureID(), m_DrawData.spriteTexture);

    // A downscaled sprite's rectangle is doubled before the division.
    Sprite* downscaled = NewSprite(m_Atlas, Rectf(16, 8, 16, 8), Vector2f(0.5f, 0.5f), 2.0f);
    SetSprites({downscaled});
    m_Module.UpdateSpriteFrames(m_DrawData);
    ASSERT_EQ(1u, m_Module.spriteFrames.size());
    ExpectFrame(m_Module.spriteFrames[0], Vector2f(0.25f, 0.25f), Vector2f(0.5f, 0.5f), Vector2f(0, 0), Vector2f(1, 0.5f));
}

TEST_F(SpriteFrames, SpritesOfSeveralTexturesAllShowTheFirst)
{
    Sprite* first = NewSprite(m_Atlas, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    Sprite* second = NewSprite(m_Other, Rectf(0, 0, 32, 32), Vector2f(0.0f, 1.0f));
    SetSprites({first, second});
    m_Module.UpdateSpriteFrames(m_DrawData);
    ASSERT_EQ(2u, m_Module.spriteFrames.size());
    for (const UVModuleSpriteFrame& frame : m_Module.spriteFrames)
        ExpectFrame(frame, Vector2f(0, 0), Vector2f(0.5f, 1.0f), Vector2f(0, 0), Vector2f(1, 1));
    EXPECT_EQ(m_Atlas->GetTextureID(), m_DrawData.spriteTexture);
}

TEST_F(SpriteFrames, EntriesThatAreNoSpriteOrHaveNoTextureAreSkipped)
{
    Sprite* bare = NewSprite(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f));
    Sprite* second = NewSprite(m_Atlas, Rectf(64, 0, 32, 32), Vector2f(0.0f, 1.0f));
    SetSprites({m_Atlas, bare, second});
    m_DrawData.spriteTexture = 99;
    m_Module.UpdateSpriteFrames(m_DrawData);
    ASSERT_EQ(1u, m_Module.spriteFrames.size()) << "the texture and the bare sprite are skipped";
    ExpectFrame(m_Module.spriteFrames[0], Vector2f(0.5f, 0), Vector2f(0.75f, 0.5f), Vector2f(0.5f, -0.5f), Vector2f(1, 1));
    EXPECT_EQ(0u, m_DrawData.spriteTexture) << "the first render data taken has no texture";
}

TEST_F(SpriteFrames, GridModeOnlyClearsTheSpriteTexture)
{
    m_Module.mode = 0;
    m_Module.spriteFrames.resize_initialized(2, UVModuleSpriteFrame{Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6), Vector2f(7, 8)});
    m_DrawData.spriteTexture = 99;
    m_Module.UpdateSpriteFrames(m_DrawData);
    EXPECT_EQ(0u, m_DrawData.spriteTexture);
    ASSERT_EQ(2u, m_Module.spriteFrames.size());
    ExpectFrame(m_Module.spriteFrames[1], Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6), Vector2f(7, 8));
}

// A module with a 4 x 4 sheet, enabled, and particles of the four seeds.
struct SheetFixture
{
    explicit SheetFixture(std::vector<float> ages) : particles(ages.size())
    {
        module.enabled = true;
        module.tilesX = module.tilesY = 4;
        for (size_t i = 0; i < ages.size(); ++i)
        {
            particles.store.agePercent[i] = ages[i];
            particles.store.randomSeed[i] = kSeeds[i % 4];
            particles.store.invStartLifetime[i] = 1.0f;
            for (int axis = 0; axis < 3; ++axis)
                particles.store.velocity[axis][i] = particles.store.animatedVelocity[axis][i] = 0.0f;
        }
    }
    std::vector<float> Run()
    {
        std::vector<float> frames = FrameBuffer(particles.store.GetParticleCount());
        module.Update(particles.store, frames.data());
        frames.resize(particles.store.GetParticleCount());
        return frames;
    }
    UVModule module{kSheetLabel};
    Particles particles;
};

TEST(SheetFrames, TheDefaultCurvesRunThroughTheWholeSheet)
{
    const struct
    {
        float age, cycles, expected;
    } cases[] = {{40, 1, 0.39996f}, {40, 2, 0.79992f}, {60, 2, 0.19988f}, {0, 1, 0.0f}};
    for (const auto& c : cases)
    {
        SheetFixture sheet({c.age});
        sheet.module.cycles = c.cycles;
        const float f = sheet.Run()[0];
        EXPECT_NEAR(c.expected, f, 1e-6f) << c.age << "% with " << c.cycles << " cycles";
        if (c.age == 40 && c.cycles == 1)
            EXPECT_EQ(6, int(f * 16)) << "frame 6 of 16";
    }
}

// Each of the five curve forms (two constants, a constant, two polynomial curves, one, and curves
// the polynomial form cannot hold, one or two).
void MakeCurve(MinMaxCurve& curve, int form)
{
    const auto setKeys = [](AnimationCurve& target, std::vector<std::pair<float, float>> points) {
        std::vector<AnimationCurve::Keyframe> keys;
        for (const auto& point : points)
            keys.push_back(AnimationCurve::Keyframe(point.first, point.second));
        target.SetKeys(keys.data(), keys.size());
    };
    switch (form)
    {
        case 0: curve.Initialize(kMinMaxCurveTwoScalars, 0.6f), curve.minScalar = 0.1f; break;
        case 1: curve.Initialize(kMinMaxCurveScalar, 0.3f); break;
        case 2:
            curve.Initialize(kMinMaxCurveTwoCurves, 0.7f);
            setKeys(curve.GetOrCreateMinCurve(), {{0.0f, 0.2f}, {1.0f, 0.4f}});
            break;
        case 3: curve.Initialize(kMinMaxCurveCurve, 0.8f); break;
        case 4:
            curve.Initialize(kMinMaxCurveCurve, 0.9f);
            setKeys(curve.GetOrCreateMaxCurve(), {{0.0f, 0.1f}, {0.3f, 0.7f}, {0.6f, 0.2f}, {1.0f, 0.9f}});
            break;
        default:
            curve.Initialize(kMinMaxCurveTwoCurves, 0.9f);
            setKeys(curve.GetOrCreateMaxCurve(), {{0.0f, 0.1f}, {0.3f, 0.7f}, {0.6f, 0.2f}, {1.0f, 0.9f}});
            setKeys(curve.GetOrCreateMinCurve(), {{0.0f, 0.5f}, {0.2f, 0.0f}, {0.7f, 0.3f}, {1.0f, 0.1f}});
            break;
    }
    curve.SetOptimized(curve.UpdateOptimizedCurves());
}

TEST(SheetFrames, EveryCurvePairMatchesTheOneParticleEvaluation)
{
    const MinMaxCurveVariant::Value variants[] = {MinMaxCurveVariant::TwoConstants, MinMaxCurveVariant::Constant, MinMaxCurveVariant::TwoOptimizedCurves, MinMaxCurveVariant::OptimizedCurve,
        MinMaxCurveVariant::GenericCurve, MinMaxCurveVariant::GenericCurve};
    const std::vector<float> ages = {0.0f, 12.5f, 29.0f, 47.0f, 61.0f, 77.7f, 90.0f};
    for (int layout = 0; layout < 3; ++layout)
        for (int frameForm = 0; frameForm < 6; ++frameForm)
            for (int startForm = 0; startForm < 6; ++startForm)
            {
                SheetFixture sheet(ages);
                sheet.module.mode = layout == 0 ? 1 : 0;
                sheet.module.animationType = layout == 1 ? 1 : 0;
                sheet.module.randomRow = false;
                sheet.module.rowIndex = 1;
                sheet.module.cycles = 3.0f;
                MakeCurve(sheet.module.frameOverTime, frameForm);
                MakeCurve(sheet.module.startFrame, startForm);
                ASSERT_EQ(variants[frameForm], GetMinMaxCurveVariant(sheet.module.frameOverTime)) << frameForm;
                const std::vector<float> frames = sheet.Run();
                for (size_t i = 0; i < ages.size(); ++i)
                {
                    const uint32_t seed = kSeeds[i % 4];
                    const float s = sheet.module.startFrame.Evaluate(0.0f, ReferenceRandom(seed, 1454627760u));
                    const float frame = sheet.module.frameOverTime.Evaluate(ages[i] * 0.01f, ReferenceRandom(seed, 326370691u));
                    const double v = double(s) + 3.0 * double(frame);
                    double f = v - std::floor(v);
                    if (layout == 1)
                        f = 0.25 + 0.25 * f;
                    EXPECT_NEAR(f, frames[i], 2e-6) << "layout " << layout << ", frame form " << frameForm << ", start form " << startForm << ", particle " << i;
                }
            }
}

TEST(SheetFrames, TwoConstantsWriteEveryEntryWithoutReadingParticles)
{
    SheetFixture sheet({0, 30, 70, 99, 100});
    sheet.module.frameOverTime.Initialize(kMinMaxCurveScalar, 0.5f);
    sheet.module.startFrame.Initialize(kMinMaxCurveScalar, 0.75f);
    std::vector<float> frames = FrameBuffer(5);
    sheet.module.Update(sheet.particles.store, frames.data());
    ASSERT_EQ(8u, frames.size());
    for (float f : frames)
        EXPECT_EQ(0.25f, f) << "every entry, the padding too";
}

TEST(SheetFrames, ARandomStartFrameIsThePerParticleShareOfItsRange)
{
    SheetFixture sheet({0, 0, 0, 0});
    sheet.module.frameOverTime.Initialize(kMinMaxCurveScalar, 0.0f);
    sheet.module.startFrame.Initialize(kMinMaxCurveTwoScalars, 0.5f);
    sheet.module.startFrame.minScalar = 0.0f;
    const float q[4] = {0.9015f, 0.0015f, 0.3012f, 0.0694f};
    for (int frame = 0; frame < 2; ++frame)
    {
        const std::vector<float> frames = sheet.Run();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(0.5f * q[i], frames[i], 1e-4f) << i;
            EXPECT_EQ(0.5f * ReferenceRandom(kSeeds[i], 1454627760u), frames[i]) << i;
        }
        for (int i = 0; i < 4; ++i)
            sheet.particles.store.agePercent[i] += 25.0f;
    }
}

TEST(SheetFrames, ASingleRowStaysInItsRow)
{
    const struct
    {
        int32_t tiles, rowIndex;
        float low, high;
    } cases[] = {{4, 2, 0.5f, 0.75f}, {4, 9, 0.75f, 1.0f}, {4, -1, 0.0f, 0.25f}, {5, 1, 0.2f, 0.4f}};
    for (const auto& c : cases)
    {
        SheetFixture sheet({0, 10, 35, 60, 80, 99.9f});
        sheet.module.tilesX = sheet.module.tilesY = c.tiles;
        sheet.module.animationType = 1;
        sheet.module.randomRow = false;
        sheet.module.rowIndex = c.rowIndex;
        for (float f : sheet.Run())
        {
            // The row's start in float: 5 x (1 / 25) x 1 falls an ulp short of 0.2.
            EXPECT_LE(c.low - 1e-7f, f) << c.tiles << " tiles, row " << c.rowIndex;
            EXPECT_GT(c.high, f) << c.tiles << " tiles, row " << c.rowIndex;
        }
    }
    // A random row per particle, kept over its life.
    SheetFixture sheet({5, 5, 5, 5, 5});
    sheet.module.animationType = 1;
    sheet.particles.store.randomSeed[4] = kTopRowSeed;
    EXPECT_EQ(1.0f, ReferenceRandom(kTopRowSeed, 2941263940u));
    const int rows[5] = {0, 1, 2, 2, 3}; // the last: 4 x 1 kept in the last row
    for (int frame = 0; frame < 2; ++frame)
    {
        const std::vector<float> frames = sheet.Run();
        for (int i = 0; i < 5; ++i)
        {
            if (i < 4)
                EXPECT_EQ(rows[i], int(4.0f * ReferenceRandom(kSeeds[i], 2941263940u))) << i;
            EXPECT_EQ(rows[i], int(frames[i] * 4.0f)) << i;
        }
        for (int i = 0; i < 5; ++i)
            sheet.particles.store.agePercent[i] = 90.0f;
    }
}

TEST(SheetFrames, ANegativeFrameWrapsFromTheTopAndAnEmptySystemWritesNothing)
{
    // Flat curves of -0.5 x 0.5: two keys take the polynomial form, four the keys themselves.
    for (int keys : {2, 4})
    {
        SheetFixture sheet({20, 50, 80});
        sheet.module.frameOverTime.scalar = 0.5f;
        AnimationCurve& curve = sheet.module.frameOverTime.GetOrCreateMaxCurve();
        std::vector<AnimationCurve::Keyframe> flat;
        for (int k = 0; k < keys; ++k)
            flat.push_back(AnimationCurve::Keyframe(float(k) / float(keys - 1), -0.5f));
        curve.SetKeys(flat.data(), flat.size());
        sheet.module.frameOverTime.SetOptimized(sheet.module.frameOverTime.UpdateOptimizedCurves());
        EXPECT_EQ(keys == 2 ? MinMaxCurveVariant::OptimizedCurve : MinMaxCurveVariant::GenericCurve, GetMinMaxCurveVariant(sheet.module.frameOverTime));
        for (float f : sheet.Run())
            EXPECT_FLOAT_EQ(0.75f, f) << keys << " keys";
    }
    SheetFixture empty({});
    std::vector<float> frames(4, -7.0f);
    empty.module.Update(empty.particles.store, frames.data());
    for (float f : frames)
        EXPECT_EQ(-7.0f, f);
}

TEST(SheetFrames, BySpeedTheFrameFollowsTheMappedSpeed)
{
    const struct
    {
        float speed, rangeLow, rangeHigh, cycles, start, expected;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0.25f},        // at rest: the start frame
        {0.75f, 0.0f, 1.0f, 2.0f, 0.0f, 0.4999985f},   // frame 7 of the second pass
        {0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.4999995f},    // frame 7, not 8
        {5.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.999999f},     // above the range: the last frame
        {0.5f, 2.0f, 0.0f, 1.0f, 0.0f, 0.7499992f},    // min above max: falls with speed
        {2.0f, 2.0f, 2.0f, 1.0f, 0.0f, 0.0f},          // an empty range: 0 at its end
        {2.5f, 2.0f, 2.0f, 1.0f, 0.0f, 0.999999f},     // and 1 from half a unit above
    };
    for (const auto& c : cases)
    {
        SheetFixture sheet({10});
        sheet.module.timeMode = 1;
        sheet.module.speedRange = Vector2f(c.rangeLow, c.rangeHigh);
        sheet.module.cycles = c.cycles;
        sheet.module.startFrame.Initialize(kMinMaxCurveScalar, c.start);
        // The speed of the sum of both velocities.
        sheet.particles.store.velocity[0][0] = c.speed * 0.6f;
        sheet.particles.store.animatedVelocity[1][0] = c.speed * 0.8f;
        const float f = sheet.Run()[0];
        // The speed passes through the refined estimate, whose last bits the range can magnify.
        EXPECT_NEAR(c.expected, f, 1e-6f) << "speed " << c.speed << " in (" << c.rangeLow << ", " << c.rangeHigh << ")";
        // frameOverTime plays no part.
        sheet.module.frameOverTime.Initialize(kMinMaxCurveScalar, 0.3f);
        EXPECT_EQ(f, sheet.Run()[0]);
    }
}

TEST(SheetFrames, TheFourWideSpeedMatchesASquareRoot)
{
    const float speeds[] = {0.001f, 0.3f, 1.0f, 7.25f, 31.0f, 63.9f};
    SheetFixture sheet(std::vector<float>(std::size(speeds), 10.0f));
    sheet.module.timeMode = 1;
    sheet.module.speedRange = Vector2f(0.0f, 64.0f);
    for (size_t i = 0; i < std::size(speeds); ++i)
    {
        sheet.particles.store.velocity[0][i] = speeds[i] * 0.36f;
        sheet.particles.store.velocity[2][i] = speeds[i] * 0.48f;
        sheet.particles.store.animatedVelocity[1][i] = speeds[i] * 0.8f;
    }
    const std::vector<float> frames = sheet.Run();
    for (size_t i = 0; i < std::size(speeds); ++i)
    {
        float v[3] = {speeds[i] * 0.36f, speeds[i] * 0.8f, speeds[i] * 0.48f};
        const float exact = 0.999999f * (std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * (1.0f / 64.0f));
        EXPECT_NEAR(exact, frames[i], 4.0f * std::nextafter(exact, 2.0f) - 4.0f * exact) << speeds[i];
    }
}

TEST(SheetFrames, AtAFrameRateTheSheetAdvancesWithTheAgeInSeconds)
{
    const struct
    {
        int32_t mode, tiles;
        float fps, age, inverseLifetime, expected;
    } cases[] = {
        {0, 4, 30.0f, 100.0f, 1.0f, 0.875f}, // 1 s: M 1.875, frame 14
        {0, 4, 30.0f, 50.0f, 0.5f, 0.875f},  // a 2 s lifetime at half its age
        {0, 4, 30.0f, 0.0f, 1.0f, 0.0f},     // newborn: the start frame
        {1, 1, 10.0f, 25.0f, 1.0f, 0.5f},    // sprites, 1 x 1 tiles: ten runs a second
        {1, 1, 10.0f, 5.0f, 1.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SheetFixture sheet({c.age});
        sheet.module.timeMode = 2;
        sheet.module.mode = c.mode;
        sheet.module.tilesX = sheet.module.tilesY = c.tiles;
        sheet.module.fps = c.fps;
        sheet.particles.store.invStartLifetime[0] = c.inverseLifetime;
        EXPECT_NEAR(c.expected, sheet.Run()[0], 1e-6f) << c.fps << " fps at " << c.age << "%";
    }
}

TEST(SheetFrames, TheRenderQueryWritesFramesOnlyWhenTheModuleIsOn)
{
    ParticleSystemModules* modules = ParticleSystemModules::Create(kSheetLabel);
    Particles particles(3);
    for (size_t i = 0; i < 3; ++i)
    {
        particles.store.agePercent[i] = 40.0f;
        particles.store.color[i] = 0xFFFFFFFFu;
    }
    modules->uv.tilesX = modules->uv.tilesY = 4;
    ColorRGBA32 colours[3];
    std::vector<float> frames = FrameBuffer(3);
    GetRenderColors(*modules, particles.store, colours, false, frames.data());
    EXPECT_EQ(-7.0f, frames[0]) << "disabled";
    modules->uv.enabled = true;
    GetRenderColors(*modules, particles.store, colours, false, frames.data());
    EXPECT_NEAR(0.39996f, frames[2], 1e-6f);
    GetRenderColors(*modules, particles.store, colours, false);
    ParticleSystemModules::Destroy(modules, kSheetLabel);
}

TEST(SheetFrames, HugeSheetsAndLongLivesStayOnTheSheet)
{
    const struct
    {
        int32_t timeMode, tilesX, tilesY, animationType;
        float fps, inverseLifetime;
    } cases[] = {
        {2, 70000, 70000, 0, 100000.0f, 1.0f},        // the tile product past 32 bits
        {2, 1, 1, 0, 100000.0f, 1e-5f},               // 1e10 frames in: past any 32-bit count
        {0, 1, 2147483647, 1, 30.0f, 1.0f},           // a random row among 2^31 - 1
        {1, 2147483647, 2147483647, 1, 30.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SheetFixture sheet({10, 35, 60, 99});
        sheet.module.timeMode = c.timeMode;
        sheet.module.tilesX = c.tilesX;
        sheet.module.tilesY = c.tilesY;
        sheet.module.animationType = c.animationType;
        sheet.module.fps = c.fps;
        sheet.module.cycles = 1e9f;
        for (size_t i = 0; i < 4; ++i)
        {
            sheet.particles.store.invStartLifetime[i] = c.inverseLifetime;
            sheet.particles.store.velocity[0][i] = float(i);
        }
        sheet.particles.store.randomSeed[0] = kTopRowSeed;
        for (float f : sheet.Run())
        {
            EXPECT_LE(0.0f, f) << c.tilesX << " x " << c.tilesY << ", time mode " << c.timeMode;
            EXPECT_GE(1.0f, f) << c.tilesX << " x " << c.tilesY << ", time mode " << c.timeMode;
        }
    }
}
} // namespace texturesheettest
