// The texture-sheet animation module's settings: particles show frames of a grid of tiles
// (mode 0) or of a list of sprites (mode 1), chosen over their lifetime, by their speed or at a
// frame rate (timeMode 0, 1, 2), a whole sheet or one row at a time; the per-particle frame
// kernels (UVModuleKernels.cpp) and the sprite frame cache the renderer reads.
//
// Stored as "UVModule" (no version): the base part, "mode" ([0, 1]), "timeMode" ([0, 2]), "fps"
// ([0.0001, 100000]), "frameOverTime" and "startFrame" (scalars in [0, 0.9999]), "speedRange"
// (each >= 0), "tilesX" and "tilesY" (at least 1), "animationType" ([0, 1]), "rowIndex",
// "cycles" (>= 1), "uvChannelMask", "randomRow", align, "sprites", "flipU", "flipV".
//
// Main thread; UpdateSpriteFrames where the renderer prepares its draw data (it may load
// sprites). The frame kernels only read the module and the particles, on any thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ModuleCurveValue.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class Object;
class ParticleSystemParticles;
struct ParticleRendererFrameData;

struct SpriteData
{
    static const char* GetTypeString() { return "SpriteData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sprite, "sprite");
    }

    PPtr<Object> sprite;
};

// One sprite frame as the renderer reads it (eight floats).
struct UVModuleSpriteFrame
{
    Vector2f uvMin;       // lower corner of the sprite's rectangle in its texture
    Vector2f uvMax;       // upper corner
    Vector2f pivotOffset; // 0.5 minus the sprite's normalised pivot
    Vector2f sizeScale;   // the sprite's size over the width of the first usable sprite
};

class UVModule : public ParticleSystemModule
{
public:
    explicit UVModule(MemLabelId label);

    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The defaults; the sprite list keeps its first entry (or gets a null one); the sprite frames
    // stay as they are.
    void Reset() override;
    // rowIndex into [0, tilesY - 1].
    void CheckConsistency();

    // Fills frameBuffer (room for the particle count rounded up to four, every entry written)
    // with each particle's sheetPosition in [0, 1): the frame for its age, speed or age in
    // seconds, by timeMode (Lifetime, Speed, anything else FPS).
    void Update(const ParticleSystemParticles& particles, float* frameBuffer) const;
    void UpdateOverLifetime(const ParticleSystemParticles& particles, float* frameBuffer) const;
    void UpdateBySpeed(const ParticleSystemParticles& particles, float* frameBuffer) const;
    void UpdateByFPS(const ParticleSystemParticles& particles, float* frameBuffer) const;

    // Sprites mode: spriteFrames rebuilt from the usable sprites (one fallback record when none
    // is) and the draw data's sprite texture set from the first sprite's texture. Otherwise only
    // the sprite texture is cleared.
    void UpdateSpriteFrames(ParticleRendererFrameData& drawData);

    // tilesX x tilesY as a float, the product in 64 bits so that large stored counts cannot
    // overflow.
    static float TileCount(int32_t tilesX, int32_t tilesY) { return float(int64_t(tilesX) * int64_t(tilesY)); }

    enum SheetLayout : int32_t
    {
        kLayoutSprites = 0,
        kLayoutSingleRow = 1,
        kLayoutWholeSheet = 2,
    };
    enum SheetTimeInput : int32_t
    {
        kTimeByLifetime = 0,
        kTimeBySpeed = 1,
        kTimeByFPS = 2,
    };
    SheetLayout GetLayout() const { return mode == 1 ? kLayoutSprites : (animationType == 1 ? kLayoutSingleRow : kLayoutWholeSheet); }

    // What every kernel of the family receives.
    struct SheetKernelInput
    {
        const MinMaxCurve* frameOverTime;
        const MinMaxCurve* startFrame;
        const ParticleSystemParticles* particles;
        float* frameBuffer;
        float cycleMultiplier;
        float speedScale;  // Speed only
        float speedOffset; // Speed only
        bool randomRow;    // SingleRow only, with the tile counts and rowIndex
        int32_t tilesX;
        int32_t tilesY;
        int32_t rowIndex;
    };
    // One instance per time input, layout and curve variants (frameOverTime's only for the
    // lifetime input), so the particle loop holds no test of the settings.
    template<SheetTimeInput kTime, SheetLayout kLayout, MinMaxCurveVariant::Value kFrameOverTime, MinMaxCurveVariant::Value kStartFrame>
    static void SheetKernel(const SheetKernelInput& input);

    // The particles' random streams of the sheet.
    static constexpr uint32_t kStartFrameStream = 1454627760u;
    static constexpr uint32_t kFrameOverTimeStream = 326370691u;
    static constexpr uint32_t kRandomRowStream = 2941263940u;

    int32_t mode;
    int32_t timeMode;
    float fps;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    Vector2f speedRange;
    int32_t tilesX;
    int32_t tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    int32_t uvChannelMask;
    bool randomRow;
    dynamic_array<SpriteData> sprites;
    float flipU;
    float flipV;
    // Not stored: rebuilt from the sprites for the renderer.
    dynamic_array<UVModuleSpriteFrame> spriteFrames;
};

class UVModulePropertyBindings final : public IParticleSystemModulePropertyBindings
{
public:
    void RegisterProperties(ParticlePropertyBindingList& list) override;
    float GetFloatValue(const ParticleSystem& system, int32_t index) override;
    void SetFloatValue(ParticleSystem& system, int32_t index, float value) override;
};
