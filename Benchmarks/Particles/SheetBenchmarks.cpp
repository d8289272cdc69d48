// The texture-sheet module against plain code in the same run:
// - UVModule::UpdateOverLifetime over 10,000 particles with the default curve (its polynomial
//   form, four particles at a time) against a scalar loop calling AnimationCurve::Evaluate and
//   the same wrap per particle;
// - UVModule::UpdateSpriteFrames with 16 sprites of one atlas against a plain loop over a
//   std::vector of rectangles doing the same divisions (the anchor leaves out resolving the
//   references, whose cost the ratio shows).
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include <cmath>
#include <vector>
#include "Runtime/2D/Sprite.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"

namespace
{
using namespace Kestu::Bench;

constexpr size_t kSheetParticles = 10000;
constexpr int kSprites = 16;

struct SheetData
{
    SheetData()
    {
        particles.SetParticleCount(kSheetParticles);
        ages.resize(kSheetParticles);
        for (size_t i = 0; i < kSheetParticles; ++i)
        {
            ages[i] = particles.agePercent[i] = ParticleAgePercent(i);
            particles.randomSeed[i] = ParticleSeed(i);
        }
        module.enabled = true;
        module.tilesX = module.tilesY = 4;
        frames.assign(kSheetParticles, 0.0f);
    }
    ParticleSystemParticles particles{MemLabelIdentifier::Particles};
    UVModule module{MemLabelIdentifier::Particles};
    std::vector<float> ages;
    std::vector<float> frames;
};

void BM_Kestu_SheetOverLifetime(benchmark::State& state)
{
    SheetData& d = SharedData<SheetData>();
    TimePasses(state, kSheetParticles, [&] { d.module.UpdateOverLifetime(d.particles, d.frames.data()); });
}

void BM_Anchor_SheetCurveEvaluatePerParticle(benchmark::State& state)
{
    SheetData& d = SharedData<SheetData>();
    AnimationCurve& curve = d.module.frameOverTime.GetOrCreateMaxCurve();
    const float scalar = d.module.frameOverTime.scalar;
    const float cycles = d.module.cycles;
    TimePasses(state, kSheetParticles, [&] {
        for (size_t i = 0; i < kSheetParticles; ++i)
        {
            const float v = cycles * (curve.Evaluate(d.ages[i] * 0.01f) * scalar);
            d.frames[i] = v - std::floor(v);
        }
    });
}

struct SpriteData16
{
    SpriteData16()
    {
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&device);
        atlas = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        atlas->InitTexture(256, 256, kTexFormatRGBA32);
        module.enabled = true;
        module.mode = 1;
        module.sprites.clear();
        for (int i = 0; i < kSprites; ++i)
        {
            Sprite* sprite = ProduceObject<Sprite>();
            const Rectf rect(float(i % 4) * 64.0f, float(i / 4) * 64.0f, 64.0f - float(i), 64.0f - float(i));
            sprite->SetPivot(Vector2f(0.5f, 0.5f));
            sprite->GetRenderData().texture = atlas;
            sprite->GetRenderData().textureRect = rect;
            ::SpriteData entry;
            entry.sprite = PPtr<Object>(sprite->GetInstanceID());
            module.sprites.push_back(entry);
            rects.push_back(rect);
            pivots.push_back(Vector2f(0.5f, 0.5f));
        }
        plain.resize(kSprites);
    }
    GfxDeviceRecorder device;
    Texture2D* atlas = nullptr;
    UVModule module{MemLabelIdentifier::Particles};
    ParticleRendererFrameData drawData;
    std::vector<Rectf> rects;
    std::vector<Vector2f> pivots;
    std::vector<UVModuleSpriteFrame> plain;
};

void BM_Kestu_UpdateSpriteFrames16(benchmark::State& state)
{
    SpriteData16& d = SharedData<SpriteData16>();
    TimePasses(state, kSprites, [&] { d.module.UpdateSpriteFrames(d.drawData); });
}

void BM_Anchor_PlainSpriteRectangles16(benchmark::State& state)
{
    SpriteData16& d = SharedData<SpriteData16>();
    TimePasses(state, kSprites, [&] {
        const float width = 256.0f, height = 256.0f;
        const float reference = d.rects[0].width;
        for (int i = 0; i < kSprites; ++i)
        {
            const Rectf& r = d.rects[i];
            UVModuleSpriteFrame& frame = d.plain[i];
            frame.uvMin = Vector2f(r.x / width, r.y / height);
            frame.uvMax = Vector2f((r.x + r.width) / width, (r.y + r.height) / height);
            frame.pivotOffset = Vector2f(0.5f - d.pivots[i].x, 0.5f - d.pivots[i].y);
            frame.sizeScale = Vector2f(r.width / reference, r.height / reference);
        }
    });
}

BENCHMARK(BM_Kestu_SheetOverLifetime);
BENCHMARK(BM_Anchor_SheetCurveEvaluatePerParticle);
BENCHMARK(BM_Kestu_UpdateSpriteFrames16);
BENCHMARK(BM_Anchor_PlainSpriteRectangles16);
} // namespace

void PrepareSheetBenchmarks()
{
    SharedData<SheetData>();
    SharedData<SpriteData16>();
}

void PrintSheetRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("UpdateOverLifetime, polynomial curve vs AnimationCurve::Evaluate per particle", "BM_Kestu_SheetOverLifetime",
        "BM_Anchor_SheetCurveEvaluatePerParticle");
    reporter.PrintLabelledRatio("UpdateSpriteFrames, 16 sprites vs plain rectangle loop", "BM_Kestu_UpdateSpriteFrames16", "BM_Anchor_PlainSpriteRectangles16");
}
