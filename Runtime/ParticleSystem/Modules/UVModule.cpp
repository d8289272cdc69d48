#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include <algorithm>
#include "Runtime/2D/Sprite.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleRendererFrameData.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializeUtility.h"

UVModule::UVModule(MemLabelId label)
    : ParticleSystemModule(false)
    , frameOverTime(label)
    , startFrame(label)
    , sprites(label)
    , spriteFrames(label)
{
    Reset();
}

void UVModule::Reset()
{
    enabled = false;
    mode = 0;
    timeMode = 0;
    fps = 30.0f;
    // The whole sheet over the particle's life: the 0-to-1 ramp, just short of the last frame's end.
    frameOverTime.Initialize(kMinMaxCurveCurve, 0.9999f);
    startFrame.Initialize(kMinMaxCurveScalar, 0.0f);
    speedRange = Vector2f(0.0f, 1.0f);
    tilesX = 1;
    tilesY = 1;
    animationType = 0;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    randomRow = true;
    sprites.resize_initialized(1, SpriteData());
    flipU = 0.0f;
    flipV = 0.0f;
}

void UVModule::CheckConsistency()
{
    rowIndex = std::max(std::min(rowIndex, tilesY - 1), 0);
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    // A stored value that is not finite takes the field's default before its clamp.
    ParticleSystemModule::Transfer(transfer);
    ParticleSystemModule::WriteAndClampRange(transfer, mode, 0, 1, "mode");
    ParticleSystemModule::WriteAndClampRange(transfer, timeMode, 0, 2, "timeMode");
    transfer.Transfer(fps, "fps");
    fps = ParticleSystemModule::ClampToRange(ParticleSystemModule::FiniteOr(fps, 30.0f), 0.0001f, 100000.0f);
    transfer.Transfer(frameOverTime, "frameOverTime");
    ReplaceNonFiniteScalars(frameOverTime, 0.9999f);
    ClampMinMaxCurveScalarsBelowOne(frameOverTime);
    transfer.Transfer(startFrame, "startFrame");
    ReplaceNonFiniteScalars(startFrame, 0.0f);
    ClampMinMaxCurveScalarsBelowOne(startFrame);
    transfer.Transfer(speedRange, "speedRange");
    speedRange.x = ParticleSystemModule::FiniteOr(speedRange.x, 0.0f);
    speedRange.y = ParticleSystemModule::FiniteOr(speedRange.y, 1.0f);
    ClampSpeedRange(speedRange);
    transfer.Transfer(tilesX, "tilesX");
    if (tilesX <= 0)
        tilesX = 1;
    transfer.Transfer(tilesY, "tilesY");
    if (tilesY <= 0)
        tilesY = 1;
    ParticleSystemModule::WriteAndClampRange(transfer, animationType, 0, 1, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    cycles = ParticleSystemModule::ClampToRange(ParticleSystemModule::FiniteOr(cycles, 1.0f), 1.0f, ParticleSystemModule::kNoUpperBound);
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
}
KESTU_PARTICLE_TRANSFER_INSTANCES(UVModule)

namespace
{
const ModulePropertyInfo kUVModuleProperties[] = {
    {"UVModule.enabled", &NonObjectTypes::Bool, 0},
    {"UVModule.frameOverTime.scalar", &NonObjectTypes::Float, 1},
    {"UVModule.frameOverTime.minScalar", &NonObjectTypes::Float, 2},
    {"UVModule.startFrame.scalar", &NonObjectTypes::Float, 3},
    {"UVModule.startFrame.minScalar", &NonObjectTypes::Float, 4},
    {"UVModule.fps", &NonObjectTypes::Float, 5},
    {"UVModule.speedRange.x", &NonObjectTypes::Float, 6},
    {"UVModule.speedRange.y", &NonObjectTypes::Float, 7},
};
}

void UVModulePropertyBindings::RegisterProperties(ParticlePropertyBindingList& list)
{
    RegisterModuleProperties(list, *this, kUVModuleProperties, ModulePropertyCount(kUVModuleProperties));
}

float UVModulePropertyBindings::GetFloatValue(const ParticleSystem& system, int32_t index)
{
    const UVModule& module = system.GetModules().uv;
    switch (index)
    {
        case 0: return ModulePropertyFlagValue(module.enabled);
        case 1: return module.frameOverTime.scalar;
        case 2: return module.frameOverTime.minScalar;
        case 3: return module.startFrame.scalar;
        case 4: return module.startFrame.minScalar;
        case 5: return module.fps;
        case 6: return module.speedRange.x;
        case 7: return module.speedRange.y;
        default: return 0.0f;
    }
}

void UVModulePropertyBindings::SetFloatValue(ParticleSystem& system, int32_t index, float value)
{
    // The renderer reads the sheet settings while it writes the particles' frames.
    if (!BeginModulePropertyWrite(system, kUVModuleProperties, ModulePropertyCount(kUVModuleProperties), index, value, true))
        return;
    UVModule& module = system.GetModules().uv;
    switch (index)
    {
        case 0: module.enabled = ModulePropertyFlag(value); break;
        case 1:
        case 2: WriteMinMaxCurveScalarClamped(module.frameOverTime, index == 2, value, 0.0f, 0.9999f); break;
        case 3:
        case 4: WriteMinMaxCurveScalarClamped(module.startFrame, index == 4, value, 0.0f, 0.9999f); break;
        case 5: module.fps = ParticleSystemModule::ClampToRange(value, 0.0001f, 100000.0f); break;
        case 6: module.speedRange.x = value; ClampSpeedRange(module.speedRange); break;
        default: module.speedRange.y = value; ClampSpeedRange(module.speedRange); break;
    }
}

void UVModule::UpdateSpriteFrames(ParticleRendererFrameData& drawData)
{
    drawData.spriteTexture = 0;
    if (!enabled || mode != 1)
        return;
    spriteFrames.resize_uninitialized(sprites.size());
    size_t usable = 0;
    const SpriteRenderData* firstRenderData = nullptr;
    const Texture2D* referenceTexture = nullptr;
    float referenceWidth = -1.0f;
    bool sameTexture = true;
    for (const SpriteData& entry : sprites)
    {
        Object* object = entry.sprite;
        if (object == nullptr || !object->Is<Sprite>())
            continue;
        const Sprite& sprite = *static_cast<const Sprite*>(object);
        const SpriteRenderData& renderData = sprite.GetRenderData();
        if (firstRenderData == nullptr)
            firstRenderData = &renderData;
        const Texture2D* texture = renderData.GetTexture();
        if (texture == nullptr)
        {
            sameTexture = false;
            continue;
        }
        const float k = renderData.downscaleMultiplier;
        const float x = renderData.textureRect.x * k;
        const float y = renderData.textureRect.y * k;
        const float width = renderData.textureRect.width * k;
        const float height = renderData.textureRect.height * k;
        sameTexture = sameTexture && (referenceTexture == nullptr || texture == referenceTexture);
        if (referenceWidth < 0.0f)
        {
            referenceTexture = texture;
            referenceWidth = width;
        }
        const float textureWidth = float(texture->GetDataWidth());
        const float textureHeight = float(texture->GetDataHeight());
        UVModuleSpriteFrame& frame = spriteFrames[usable++];
        frame.uvMin = Vector2f(x / textureWidth, y / textureHeight);
        frame.uvMax = Vector2f((x + width) / textureWidth, (y + height) / textureHeight);
        frame.pivotOffset = Vector2f(0.5f - sprite.GetPivot().x, 0.5f - sprite.GetPivot().y);
        frame.sizeScale = Vector2f(width / referenceWidth, height / referenceWidth);
    }
    if (usable == 0)
    {
        spriteFrames.resize_uninitialized(1);
        spriteFrames[0] = UVModuleSpriteFrame{Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f)};
    }
    else
    {
        spriteFrames.resize_uninitialized(usable);
        // Frames from several textures cannot share one draw: all show the first.
        if (usable >= 2 && !sameTexture)
            std::fill(spriteFrames.begin() + 1, spriteFrames.end(), spriteFrames[0]);
    }
    if (firstRenderData != nullptr)
    {
        const Texture2D* texture = firstRenderData->GetTexture();
        drawData.spriteTexture = texture != nullptr ? texture->GetTextureID() : 0;
    }
}
