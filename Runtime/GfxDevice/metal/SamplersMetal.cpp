#include "Runtime/GfxDevice/metal/SamplersMetal.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
uint16_t SamplerKeyHalf(const SamplerKeyMetal& key, int32_t half)
{
    return uint16_t(key.bytes[half * 2] | key.bytes[half * 2 + 1] << 8);
}

constexpr uint32_t kMaxAnisotropyMetal = 16;

uint32_t AddressModeMetal(uint8_t wrap)
{
    switch (wrap)
    {
        case 0: return mtl::MTLSamplerAddressModeRepeat;
        case 1: return mtl::MTLSamplerAddressModeClampToEdge;
        default: return mtl::MTLSamplerAddressModeMirrorRepeat;
    }
}
} // namespace

SamplerKeyMetal SamplerKeyMetal::Of(const TextureIdEntryMetal& entry)
{
    SamplerKeyMetal key;
    key.bytes[0] = entry.filterMode;
    key.bytes[1] = entry.wrapU;
    key.bytes[2] = entry.wrapV;
    key.bytes[3] = entry.wrapW;
    key.bytes[4] = entry.anisoLevel;
    key.bytes[5] = entry.samplerFlags;
    return key;
}

bool SamplerKeyMetal::operator==(const SamplerKeyMetal& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

bool SamplerKeyMetal::operator<(const SamplerKeyMetal& other) const
{
    for (int32_t half = 2; half >= 0; --half)
    {
        const uint16_t a = SamplerKeyHalf(*this, half), b = SamplerKeyHalf(other, half);
        if (a != b)
            return a < b;
    }
    return false;
}

void BindingRangeMetal::Mark(int32_t slot)
{
    if (slot < 0)
        return;
    if (pendingLow < 0)
        pendingLow = pendingHigh = slot;
    else
    {
        pendingLow = std::min(pendingLow, slot);
        pendingHigh = std::max(pendingHigh, slot);
    }
    if (fullLow < 0)
    {
        fullLow = pendingLow;
        fullHigh = pendingHigh;
    }
    else
    {
        fullLow = std::min(fullLow, pendingLow);
        fullHigh = std::max(fullHigh, pendingHigh);
    }
}

TextureBindingsMetal::TextureBindingsMetal()
{
    pendingCopies.reserve(4);
    ResetTextureBindingsMetal(*this, 0, 2);
}

TextureBindingsMetal::~TextureBindingsMetal()
{
    for (auto& cached : samplerCache)
        ApiMetal::Release(cached.second);
    samplerCache.clear();
    ResetTextureBindingsMetal(*this, 0, 2);
    AssignRetainedMetal(defaultEntry.texture, nullptr);
    AssignRetainedMetal(defaultTexture, nullptr);
    for (const PendingCopy& copy : pendingCopies)
        ApiMetal::Release(copy.texture);
    pendingCopies.clear();
}

void ResetTextureBindingsMetal(TextureBindingsMetal& bindings, int32_t firstStage, int32_t lastStage)
{
    for (int32_t stage = std::max(firstStage, 0); stage <= std::min(lastStage, 2); ++stage)
    {
        for (void*& texture : bindings.textures[stage])
            AssignRetainedMetal(texture, nullptr);
        for (void*& sampler : bindings.samplers[stage])
            AssignRetainedMetal(sampler, nullptr);
        bindings.textureRanges[stage] = BindingRangeMetal();
        bindings.samplerRanges[stage] = BindingRangeMetal();
    }
}

TextureIdEntryMetal& GetDefaultTextureEntryMetal(TextureBindingsMetal& bindings)
{
    if (bindings.defaultTexture == nullptr)
    {
        bindings.defaultTexture = ApiMetal::New2DTexture(GetMetalProcessState().device, 70, 4, 4, false);
        static const uint8_t kTransparentBlack[64] = {};
        ApiMetal::Region region;
        region.width = 4;
        region.height = 4;
        ApiMetal::ReplaceRegion(bindings.defaultTexture, region, 0, 0, kTransparentBlack, 16, 64);
    }
    TextureIdEntryMetal& entry = bindings.defaultEntry;
    AssignRetainedMetal(entry.texture, bindings.defaultTexture);
    entry.filterMode = 0;
    entry.wrapU = entry.wrapV = entry.wrapW = 1;
    entry.anisoLevel = 0;
    entry.samplerFlags = 0;
    return entry;
}

void* GetSamplerStateMetal(TextureBindingsMetal& bindings, const SamplerKeyMetal& key)
{
    auto found = bindings.samplerCache.find(key);
    if (found != bindings.samplerCache.end())
        return found->second;
    const uint8_t filter = key.bytes[0];
    ApiMetal::SamplerDescription description;
    description.minFilter = description.magFilter = filter == 0 ? mtl::MTLSamplerMinMagFilterNearest : mtl::MTLSamplerMinMagFilterLinear;
    description.mipFilter = filter == 2 ? mtl::MTLSamplerMipFilterLinear : mtl::MTLSamplerMipFilterNearest;
    if (key.bytes[4] != 0)
        description.maxAnisotropy = std::min<uint32_t>(key.bytes[4], kMaxAnisotropyMetal);
    description.addressS = AddressModeMetal(key.bytes[1]);
    description.addressT = AddressModeMetal(key.bytes[2]);
    description.addressR = AddressModeMetal(key.bytes[3]);
    char label[64];
    snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", int(filter), int(key.bytes[1]), int(key.bytes[2]), int(key.bytes[3]));
    description.label = label;
    void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalSamplerDescriptor));
    ApiMetal::SetSamplerDescriptor(descriptor, description);
    void* sampler = ApiMetal::NewSamplerState(GetMetalProcessState().device, descriptor);
    ApiMetal::Release(descriptor);
    if (sampler != nullptr)
        bindings.samplerCache.emplace(key, sampler);
    return sampler;
}

bool SetTextureBindingMetal(TextureBindingsMetal& bindings, int32_t stage, int32_t textureSlot, int32_t samplerSlot, int32_t mipLevel, TextureID texture)
{
    TextureIdEntryMetal* entry = nullptr;
    if (texture >= TextureIdMap::kMaxTextureID)
    {
        TextureIdMap::GetResource(texture);
        entry = &GetDefaultTextureEntryMetal(bindings);
    }
    else if ((entry = GetTextureIdEntryMetal(texture)) == nullptr)
    {
        if (texture == 0)
            return false;
        entry = &GetDefaultTextureEntryMetal(bindings);
    }
    if (stage < 0 || stage > 2)
        return true;
    if (textureSlot >= 0 && textureSlot < TextureBindingsMetal::kTextureSlots)
    {
        void* bound = entry->texture;
        void* view = nullptr;
        ApiMetal::TextureInfo info;
        if (mipLevel >= 0 && GetGraphicsCaps().metal.hasTextureViews && ApiMetal::GetTextureInfo(bound, info) && (info.usage & mtl::MTLTextureUsageShaderWrite) != 0 &&
            uint32_t(mipLevel) < info.mipCount)
        {
            view = ApiMetal::NewTextureView(bound, info.pixelFormat, info.textureType, uint32_t(mipLevel), 1, 0, GetTextureSliceCountMetal(bound));
            bound = view;
        }
        if (bindings.textures[stage][textureSlot] != bound)
        {
            AssignRetainedMetal(bindings.textures[stage][textureSlot], bound);
            bindings.textureRanges[stage].Mark(textureSlot);
        }
        ApiMetal::Release(view);
    }
    if (samplerSlot >= 0 && samplerSlot < TextureBindingsMetal::kSamplerSlots)
    {
        const SamplerKeyMetal key = SamplerKeyMetal::Of(*entry);
        if (!(bindings.samplerKeys[stage][samplerSlot] == key) || bindings.samplers[stage][samplerSlot] == nullptr)
        {
            bindings.samplerKeys[stage][samplerSlot] = key;
            AssignRetainedMetal(bindings.samplers[stage][samplerSlot], GetSamplerStateMetal(bindings, key));
            bindings.samplerRanges[stage].Mark(samplerSlot);
        }
    }
    return true;
}

void FlushTextureBindingsMetal(TextureBindingsMetal& bindings, int32_t stage, int32_t kind, void* encoder, bool full)
{
    if (stage < 0 || stage > 2 || encoder == nullptr)
        return;
    auto span = [full](const BindingRangeMetal& range, int32_t& low) {
        low = full ? range.fullLow : range.pendingLow;
        const int32_t high = full ? range.fullHigh : range.pendingHigh;
        return low < 0 ? 0 : high - low + 1;
    };
    int32_t textureLow = 0, samplerLow = 0;
    const int32_t textureCount = span(bindings.textureRanges[stage], textureLow);
    const int32_t samplerCount = span(bindings.samplerRanges[stage], samplerLow);
    if (textureCount == 0 && samplerCount == 0)
        return;
    if (kind >= 0 && kind <= 2)
    {
        if (textureCount == 1)
            ApiMetal::SetEncoderTexture(encoder, kind, bindings.textures[stage][textureLow], uint32_t(textureLow));
        else if (textureCount > 1)
            ApiMetal::SetEncoderTextures(encoder, kind, &bindings.textures[stage][textureLow], uint32_t(textureLow), uint32_t(textureCount));
        if (samplerCount == 1 || (samplerCount > 1 && GetGraphicsCaps().metal.isNvidiaGpu))
        {
            for (int32_t slot = samplerLow; slot < samplerLow + samplerCount; ++slot)
                ApiMetal::SetEncoderSamplerState(encoder, kind, bindings.samplers[stage][slot], uint32_t(slot));
        }
        else if (samplerCount > 1)
            ApiMetal::SetEncoderSamplerStates(encoder, kind, &bindings.samplers[stage][samplerLow], uint32_t(samplerLow), uint32_t(samplerCount));
    }
    if (stage == kind)
    {
        bindings.textureRanges[stage].ResetPending();
        bindings.samplerRanges[stage].ResetPending();
    }
}

void RebindRenderTexturesMetal(TextureBindingsMetal& bindings, void* renderEncoder)
{
    FlushTextureBindingsMetal(bindings, 1, 1, renderEncoder, true);
    FlushTextureBindingsMetal(bindings, 2, 2, renderEncoder, true);
}

void BindStageTexturesToComputeMetal(TextureBindingsMetal& bindings, void* computeEncoder, int32_t stage)
{
    FlushTextureBindingsMetal(bindings, stage, 0, computeEncoder, true);
}

void RunPendingTextureCopiesMetal(GfxDeviceMetalBase& device, TextureBindingsMetal& bindings)
{
    if (bindings.pendingCopies.empty())
        return;
    void* encoder = device.GetEncoderState().GetBlitEncoder();
    for (const TextureBindingsMetal::PendingCopy& copy : bindings.pendingCopies)
    {
        const TextureIdEntryMetal* entry = GetTextureIdEntryMetal(copy.id);
        void* handedOut = FindHandedOutTextureMetal(copy.id);
        ApiMetal::TextureInfo info;
        if (entry == nullptr || entry->texture != copy.texture || handedOut == nullptr || !ApiMetal::GetTextureInfo(copy.texture, info))
            continue;
        const uint32_t slices = GetTextureSliceCountMetal(copy.texture);
        for (uint32_t slice = 0; slice < slices; ++slice)
            for (uint32_t level = 0; level < info.mipCount; ++level)
            {
                ApiMetal::Region region;
                region.width = std::max(1u, info.width >> level);
                region.height = std::max(1u, info.height >> level);
                region.depth = std::max(1u, info.depth >> level);
                ApiMetal::BlitCopyTexture(encoder, copy.texture, slice, level, region, handedOut, slice, level, 0, 0, 0);
            }
    }
    ApiMetal::EndEncoding(encoder);
    ApiMetal::Release(encoder);
    for (const TextureBindingsMetal::PendingCopy& copy : bindings.pendingCopies)
        ApiMetal::Release(copy.texture);
    bindings.pendingCopies.clear();
}

// ---------------------------------------------------------------------------------------------
// The device's bindings

void GfxDeviceMetalBase::SetTextures(ShaderType stage, int32_t count, const GfxTextureBinding* bindings)
{
    if (bindings == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetTextureBindingMetal(m_TextureBindings, int32_t(stage), bindings[i].unit, bindings[i].samplerIndex, -1, bindings[i].texture);
    if (void* encoder = m_Encoder.GetRenderEncoder())
        FlushTextureBindingsMetal(m_TextureBindings, int32_t(stage), int32_t(stage), encoder, false);
}
