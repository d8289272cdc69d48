// The texture-sheet frame kernels: one instance per time input (age, speed, age in seconds),
// layout (sprites, a single row, the whole sheet) and curve variants, each running four particles
// at a time over the store's padded arrays and writing the whole padded frame buffer.
#include <algorithm>
#include "Runtime/Math/SimdMath.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

using math::float4;

// Named: the module sources build in unity batches.
namespace sheetkernels
{
size_t PaddedCount(size_t count)
{
    return (count + 3) & ~size_t(3);
}

// The truncation toward zero less one where that exceeds v. Values of 2^23 and more are whole
// already; truncating them through a 32-bit integer would overflow.
float4 Floor(float4 v)
{
    const float4 small = _mm_cmplt_ps(math::Abs(v), math::Splat(8388608.0f));
    const float4 truncated = math::Select(v, _mm_cvtepi32_ps(_mm_cvttps_epi32(v)), small);
    return _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, v), math::Splat(1.0f)));
}

// v - floor(v): the fractional part, a negative v wrapping from the top.
float4 WrapFrame(float4 v)
{
    return _mm_sub_ps(v, Floor(v));
}

float WrapFrame(float v)
{
    return _mm_cvtss_f32(WrapFrame(math::Splat(v)));
}

// A curve's value at four times for the particles of seeds, by the variant hard-wired in (the
// module kernels' curve lanes, whose variants number as the sheet's do).
template<MinMaxCurveVariant::Value kVariant>
struct CurveLanes
{
    using Lanes = ModuleCurveLanes<kVariant>;

    CurveLanes(const MinMaxCurve& curve, uint32_t stream)
        : lanes(curve)
        , stream(stream)
    {
    }
    float4 Evaluate(float4 t, const uint32_t* seeds) const { return lanes.Evaluate(t, Lanes::kUsesRandom ? ParticleRandom01x4(seeds, stream) : math::Zero()); }

    Lanes lanes;
    uint32_t stream;
};

// The row placement of a single-row sheet, formed once per call.
struct RowPlacement
{
    RowPlacement(int32_t tilesX, int32_t tilesY, int32_t rowIndex)
        : span(float(tilesX) * (1.0f / UVModule::TileCount(tilesX, tilesY)))
        , rows(float(tilesY))
        , lastRow(float(tilesY - 1))
        , fixedStart(float(std::max(std::min(rowIndex, tilesY - 1), 0)) * span)
    {
    }

    // rowStart + ((rowSpan + rowStart) - rowStart) x f, in that order of operations.
    static float4 Place(float4 start, float4 span, float4 f) { return _mm_add_ps(start, _mm_mul_ps(_mm_sub_ps(_mm_add_ps(span, start), start), f)); }

    float4 RandomStart(const uint32_t* seeds) const
    {
        const float4 scaled = _mm_mul_ps(math::Splat(rows), ParticleRandom01x4(seeds, UVModule::kRandomRowStream));
        const float4 row = _mm_min_ps(Floor(scaled), math::Splat(lastRow));
        return _mm_mul_ps(row, math::Splat(span));
    }

    float span;
    float rows;
    float lastRow;
    float fixedStart;
};

// The time input of four particles: the normalised age, the speed mapped through speedRange, or
// the age in seconds.
template<UVModule::SheetTimeInput kTime>
struct TimeLanes
{
    explicit TimeLanes(const UVModule::SheetKernelInput& input)
        : particles(*input.particles)
        , speedScale(math::Splat(input.speedScale))
        , speedOffset(math::Splat(input.speedOffset))
    {
    }

    float4 At(size_t i) const
    {
        if constexpr (kTime == UVModule::kTimeByLifetime)
            return _mm_mul_ps(_mm_load_ps(particles.agePercent.data() + i), math::Splat(0.01f));
        else if constexpr (kTime == UVModule::kTimeBySpeed)
        {
            float4 squared = _mm_setzero_ps();
            for (int axis = 0; axis < 3; ++axis)
            {
                const float4 v = _mm_add_ps(_mm_load_ps(particles.velocity[axis].data() + i), _mm_load_ps(particles.animatedVelocity[axis].data() + i));
                squared = _mm_add_ps(squared, _mm_mul_ps(v, v));
            }
            const float4 speed = math::Sqrt(squared);
            const float4 n = _mm_add_ps(_mm_mul_ps(speed, speedScale), speedOffset);
            return _mm_min_ps(_mm_max_ps(n, _mm_setzero_ps()), math::Splat(1.0f));
        }
        else
        {
            const float4 age = _mm_div_ps(_mm_mul_ps(_mm_load_ps(particles.agePercent.data() + i), math::Splat(0.01f)),
                _mm_load_ps(particles.invStartLifetime.data() + i));
            return _mm_max_ps(age, _mm_setzero_ps());
        }
    }

    const ParticleSystemParticles& particles;
    float4 speedScale;
    float4 speedOffset;
};

template<UVModule::SheetTimeInput kTime, UVModule::SheetLayout kLayout, MinMaxCurveVariant::Value kFrameOverTime, MinMaxCurveVariant::Value kStartFrame,
    bool kRandomRow>
void RunSheet(const UVModule::SheetKernelInput& input, const RowPlacement& row)
{
    const ParticleSystemParticles& particles = *input.particles;
    const size_t count = particles.GetParticleCount();
    const uint32_t* seeds = particles.randomSeed.data();
    const CurveLanes<kStartFrame> startFrame(*input.startFrame, UVModule::kStartFrameStream);
    const CurveLanes<kFrameOverTime> frameOverTime(*input.frameOverTime, UVModule::kFrameOverTimeStream);
    const TimeLanes<kTime> time(input);
    const float4 multiplier = math::Splat(input.cycleMultiplier);
    const float4 zero = _mm_setzero_ps();
    const float4 span = math::Splat(row.span);
    const float4 fixedStart = math::Splat(row.fixedStart);
    for (size_t i = 0; i < count; i += 4)
    {
        const float4 s = startFrame.Evaluate(zero, seeds + i);
        float4 progress;
        if constexpr (kTime == UVModule::kTimeByLifetime)
        {
            constexpr bool kReadsAge = kFrameOverTime != MinMaxCurveVariant::Constant && kFrameOverTime != MinMaxCurveVariant::TwoConstants;
            progress = frameOverTime.Evaluate(kReadsAge ? time.At(i) : zero, seeds + i);
        }
        else
            progress = time.At(i);
        float4 f = WrapFrame(_mm_add_ps(s, _mm_mul_ps(multiplier, progress)));
        if constexpr (kLayout == UVModule::kLayoutSingleRow)
            f = RowPlacement::Place(kRandomRow ? row.RandomStart(seeds + i) : fixedStart, span, f);
        _mm_storeu_ps(input.frameBuffer + i, f);
    }
}

void FillFrames(float* frameBuffer, size_t count, float value)
{
    for (size_t i = 0; i < PaddedCount(count); ++i)
        frameBuffer[i] = value;
}

using SheetKernelFunction = void (*)(const UVModule::SheetKernelInput&);

template<UVModule::SheetTimeInput kTime, UVModule::SheetLayout kLayout, MinMaxCurveVariant::Value kFrameOverTime>
SheetKernelFunction PickStartFrameVariant(MinMaxCurveVariant::Value startFrame)
{
    switch (startFrame)
    {
        case MinMaxCurveVariant::TwoConstants: return &UVModule::SheetKernel<kTime, kLayout, kFrameOverTime, MinMaxCurveVariant::TwoConstants>;
        case MinMaxCurveVariant::Constant: return &UVModule::SheetKernel<kTime, kLayout, kFrameOverTime, MinMaxCurveVariant::Constant>;
        case MinMaxCurveVariant::TwoOptimizedCurves: return &UVModule::SheetKernel<kTime, kLayout, kFrameOverTime, MinMaxCurveVariant::TwoOptimizedCurves>;
        case MinMaxCurveVariant::OptimizedCurve: return &UVModule::SheetKernel<kTime, kLayout, kFrameOverTime, MinMaxCurveVariant::OptimizedCurve>;
        default: return &UVModule::SheetKernel<kTime, kLayout, kFrameOverTime, MinMaxCurveVariant::GenericCurve>;
    }
}

template<UVModule::SheetTimeInput kTime, MinMaxCurveVariant::Value kFrameOverTime>
SheetKernelFunction PickLayout(UVModule::SheetLayout layout, MinMaxCurveVariant::Value startFrame)
{
    switch (layout)
    {
        case UVModule::kLayoutSprites: return PickStartFrameVariant<kTime, UVModule::kLayoutSprites, kFrameOverTime>(startFrame);
        case UVModule::kLayoutSingleRow: return PickStartFrameVariant<kTime, UVModule::kLayoutSingleRow, kFrameOverTime>(startFrame);
        default: return PickStartFrameVariant<kTime, UVModule::kLayoutWholeSheet, kFrameOverTime>(startFrame);
    }
}

template<UVModule::SheetTimeInput kTime>
SheetKernelFunction PickKernel(UVModule::SheetLayout layout, MinMaxCurveVariant::Value frameOverTime, MinMaxCurveVariant::Value startFrame)
{
    switch (frameOverTime)
    {
        case MinMaxCurveVariant::TwoConstants: return PickLayout<kTime, MinMaxCurveVariant::TwoConstants>(layout, startFrame);
        case MinMaxCurveVariant::Constant: return PickLayout<kTime, MinMaxCurveVariant::Constant>(layout, startFrame);
        case MinMaxCurveVariant::TwoOptimizedCurves: return PickLayout<kTime, MinMaxCurveVariant::TwoOptimizedCurves>(layout, startFrame);
        case MinMaxCurveVariant::OptimizedCurve: return PickLayout<kTime, MinMaxCurveVariant::OptimizedCurve>(layout, startFrame);
        default: return PickLayout<kTime, MinMaxCurveVariant::GenericCurve>(layout, startFrame);
    }
}
} // namespace sheetkernels

template<UVModule::SheetTimeInput kTime, UVModule::SheetLayout kLayout, MinMaxCurveVariant::Value kFrameOverTime, MinMaxCurveVariant::Value kStartFrame>
void UVModule::SheetKernel(const SheetKernelInput& input)
{
    const size_t count = input.particles->GetParticleCount();
    if (count == 0)
        return;
    const sheetkernels::RowPlacement row(input.tilesX, input.tilesY, input.rowIndex);
    constexpr bool kBothConstant = kTime == kTimeByLifetime && kFrameOverTime == MinMaxCurveVariant::Constant && kStartFrame == MinMaxCurveVariant::Constant;
    if constexpr (kBothConstant)
    {
        // No particle data: one value for every entry.
        const float f = sheetkernels::WrapFrame(input.startFrame->scalar + input.cycleMultiplier * input.frameOverTime->scalar);
        if (kLayout != kLayoutSingleRow)
            return sheetkernels::FillFrames(input.frameBuffer, count, f);
        if (!input.randomRow)
            return sheetkernels::FillFrames(input.frameBuffer, count, row.fixedStart + ((row.span + row.fixedStart) - row.fixedStart) * f);
    }
    if (kLayout == kLayoutSingleRow && input.randomRow)
        sheetkernels::RunSheet<kTime, kLayout, kFrameOverTime, kStartFrame, true>(input, row);
    else
        sheetkernels::RunSheet<kTime, kLayout, kFrameOverTime, kStartFrame, false>(input, row);
}

void UVModule::Update(const ParticleSystemParticles& particles, float* frameBuffer) const
{
    if (timeMode == kTimeByLifetime)
        UpdateOverLifetime(particles, frameBuffer);
    else if (timeMode == kTimeBySpeed)
        UpdateBySpeed(particles, frameBuffer);
    else
        UpdateByFPS(particles, frameBuffer);
}

namespace sheetkernels
{
UVModule::SheetKernelInput MakeInput(const UVModule& module, const ParticleSystemParticles& particles, float* frameBuffer, float multiplier)
{
    return UVModule::SheetKernelInput{&module.frameOverTime, &module.startFrame, &particles, frameBuffer, multiplier, 0.0f, 0.0f, module.randomRow,
        module.tilesX, module.tilesY, module.rowIndex};
}
}

void UVModule::UpdateOverLifetime(const ParticleSystemParticles& particles, float* frameBuffer) const
{
    const SheetKernelInput input = sheetkernels::MakeInput(*this, particles, frameBuffer, cycles);
    sheetkernels::PickKernel<kTimeByLifetime>(GetLayout(), GetMinMaxCurveVariant(frameOverTime), GetMinMaxCurveVariant(startFrame))(input);
}

void UVModule::UpdateBySpeed(const ParticleSystemParticles& particles, float* frameBuffer) const
{
    SheetKernelInput input = sheetkernels::MakeInput(*this, particles, frameBuffer, cycles * 0.999999f);
    const ParticleSpeedRange range(speedRange);
    input.speedScale = range.scale;
    input.speedOffset = range.offset;
    // frameOverTime takes no part: one instance per layout and start-frame variant.
    sheetkernels::PickLayout<kTimeBySpeed, MinMaxCurveVariant::Constant>(GetLayout(), GetMinMaxCurveVariant(startFrame))(input);
}

void UVModule::UpdateByFPS(const ParticleSystemParticles& particles, float* frameBuffer) const
{
    const SheetKernelInput input = sheetkernels::MakeInput(*this, particles, frameBuffer, fps / TileCount(tilesX, tilesY));
    sheetkernels::PickLayout<kTimeByFPS, MinMaxCurveVariant::Constant>(GetLayout(), GetMinMaxCurveVariant(startFrame))(input);
}
