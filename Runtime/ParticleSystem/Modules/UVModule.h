// The texture-sheet animation module's settings: particles show frames of a grid of tiles
// (mode 0) or of a list of sprites (mode 1), chosen over their lifetime, by their speed or at a
// frame rate (timeMode 0, 1, 2), a whole sheet or one row at a time. The frame kernels and the
// sprite frame cache belong to the module kernels and the renderer.
//
// Stored as "UVModule" version 1: the base part, "mode" ([0, 1]), "timeMode" ([0, 2]), "fps"
// ([0.0001, 100000]), "frameOverTime" and "startFrame" (scalars in [0, 0.9999]), "speedRange"
// (each >= 0), "tilesX" and "tilesY" (at least 1), "animationType" ([0, 1]), "rowIndex",
// "cycles" (>= 1), "uvChannelMask", "randomRow", align, "sprites", "flipU", "flipV".
//
// Main thread; the update job and the renderer read.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModulePropertyBindings.h"

class Object;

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
