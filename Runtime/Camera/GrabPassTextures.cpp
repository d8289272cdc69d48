#include "Runtime/Camera/GrabPassTextures.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
constexpr uint32_t kGrabTextureFlags = kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips; // 130
constexpr int32_t kBilinearFilter = 1;

struct NamedGrab
{
    int32_t name;
    PPtr<RenderTexture> texture;
};

PPtr<RenderTexture> s_DefaultGrab;
dynamic_array<NamedGrab>& NamedGrabs()
{
    static dynamic_array<NamedGrab> grabs(MemLabelIdentifier::Texture);
    return grabs;
}

// Truncated; a value out of the 32-bit range (or NaN) is clamped first.
int32_t Truncate(float value)
{
    if (!(value > -2147483520.0f))
        return value != value ? 0 : INT32_MIN;
    return value >= 2147483520.0f ? INT32_MAX : int32_t(value);
}

RectInt TruncatedPixelRect(const Camera& camera)
{
    const Rectf rect = camera.GetPixelRect();
    return RectInt(Truncate(rect.x), Truncate(rect.y), Truncate(rect.width), Truncate(rect.height));
}

void ReturnToPool(RenderTexture* texture)
{
    if (texture != nullptr && RenderBufferManagerExists())
        GetRenderBufferManager().ReleaseTempBuffer(texture);
}
} // namespace

GrabPassTextures::GrabPassTextures(MemLabelId label) : m_Label(label), m_Entries(label)
{
}

GrabPassTextures::~GrabPassTextures()
{
    Clear();
}

void GrabPassTextures::Clear()
{
    for (Entry& entry : m_Entries)
        KESTU_DELETE(entry.texture, m_Label);
    m_Entries.clear();
}

GrabPassTexture* GrabPassTextures::Find(FastPropertyName name) const
{
    const auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), name.index, [](const Entry& e, int32_t n) { return e.name < n; });
    return at != m_Entries.end() && at->name == name.index ? at->texture : nullptr;
}

GrabPassTexture* GrabPassTextures::Add(FastPropertyName name)
{
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), name.index, [](const Entry& e, int32_t n) { return e.name < n; });
    if (at != m_Entries.end() && at->name == name.index)
        return nullptr;
    const size_t index = size_t(at - m_Entries.begin());
    GrabPassTexture* texture = KESTU_NEW(GrabPassTexture, m_Label, m_Label);
    m_Entries.insert(m_Entries.begin() + index, Entry{name.index, texture});
    return texture;
}

FastPropertyName GetGrabPassName(const ShaderLab::Pass& pass)
{
    static const FastPropertyName kDefaultGrabName("_GrabTexture");
    const FastPropertyName own = pass.GetGrabTextureName();
    return own.IsValid() ? own : kDefaultGrabName;
}

RenderTextureDesc GetGrabTextureDesc(const Camera& camera, const RenderTexture* active)
{
    RenderTextureDesc desc;
    desc.depthFormat = 0;
    bool scalable = false;
    if (active != nullptr)
    {
        const RenderTextureDesc& from = active->GetRenderTextureDesc();
        desc.width = from.width;
        desc.height = from.height;
        desc.antiAliasing = from.antiAliasing;
        desc.dimension = from.dimension;
        desc.colorFormat = from.colorFormat;
        scalable = active->IsDynamicallyScalable();
    }
    else
    {
        const RectInt rect = TruncatedPixelRect(camera);
        desc.width = rect.width;
        desc.height = rect.height;
        desc.dimension = kTexDim2D;
        desc.colorFormat = GetCameraTargetFormat(camera.m_HDR, false, true);
        scalable = camera.m_AllowDynamicResolution && GetGraphicsCaps().hasDynamicResolution;
    }
    desc.flags = kGrabTextureFlags | (scalable ? uint32_t(kRTFlagDynamicallyScalable) : 0u);
    if (IsGfxDeviceCreated() && desc.colorFormat != int32_t(GetGfxDevice()->GetDefaultHDRRenderTextureFormat()))
        desc.flags |= kRTFlagSRGB;
    return desc;
}

RenderTexture* GetGrabTexture(const Camera& camera, FastPropertyName name, bool isDefault, bool grabNow, bool* alreadyGrabbed)
{
    if (alreadyGrabbed != nullptr)
        *alreadyGrabbed = false;
    if (!RenderBufferManagerExists())
        return nullptr;
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTextureDesc desc = GetGrabTextureDesc(camera, RenderTexture::GetActive());
    RenderTexture* texture = nullptr;
    if (isDefault)
    {
        ReturnToPool(s_DefaultGrab);
        s_DefaultGrab = PPtr<RenderTexture>();
        texture = pool.GetTempBufferDesc(desc);
        if (texture == nullptr)
            return nullptr;
        s_DefaultGrab = PPtr<RenderTexture>(texture);
    }
    else
    {
        dynamic_array<NamedGrab>& named = NamedGrabs();
        for (size_t i = 0; i < named.size(); ++i)
        {
            if (named[i].name != name.index)
                continue;
            if (RenderTexture* taken = named[i].texture)
            {
                if (alreadyGrabbed != nullptr)
                    *alreadyGrabbed = true;
                return taken;
            }
            // Destroyed by other code (a pool clean-up): taken again below.
            named.erase(named.begin() + i);
            break;
        }
        texture = pool.GetTempBufferDesc(desc);
        if (texture == nullptr)
            return nullptr;
        named.push_back(NamedGrab{name.index, PPtr<RenderTexture>(texture)});
    }
    texture->SetName("GrabPass Temp");
    RenderTexture::CreateIfNeeded(texture);
    texture->CorrectVerticalTexelSize(true);
    if (grabNow)
    {
        const RectInt rect = TruncatedPixelRect(camera);
        texture->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    }
    texture->SetFilterMode(kBilinearFilter);
    return texture;
}

bool PrepareGrabPass(GrabPassTextures& grabMap, const ShaderLab::Pass& pass, const Camera& camera)
{
    const FastPropertyName name = GetGrabPassName(pass);
    if (grabMap.Find(name) != nullptr)
        return true;
    const bool isDefault = !pass.GetGrabTextureName().IsValid();
    bool grabbed = false;
    RenderTexture* texture = GetGrabTexture(camera, name, isDefault, false, &grabbed);
    RenderSurfaceBase* surface = texture != nullptr ? texture->GetColorSurface() : nullptr;
    if (surface == nullptr)
        return false;
    GrabPassTexture* entry = grabMap.Add(name);
    entry->colorSurface = surface;
    if (const RenderTexture* target = camera.GetTargetTexture())
        entry->rect = RectInt(0, 0, target->GetRenderTextureDesc().width, target->GetRenderTextureDesc().height);
    else
    {
        // Rounded to whole pixels and kept within the texture (negative corners included).
        entry->rect = RectfToRectInt(camera.GetPixelRect());
        texture->ClampRect(entry->rect.x, entry->rect.y, entry->rect.width, entry->rect.height);
    }
    SetRenderTextureProperty(entry->properties, TexturePropertyName(name), texture);
    entry->flags = (isDefault ? uint32_t(GrabPassTexture::kDefaultName) : 0u) | (grabbed ? uint32_t(GrabPassTexture::kGrabbed) : 0u);
    entry->width = texture->GetRenderTextureDesc().width;
    entry->height = texture->GetRenderTextureDesc().height;
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
        global->properties.CopyTexturePropertyFrom(entry->properties, name);
    return true;
}

void ApplyGrabPass(const ShaderLab::Pass& pass, ShaderPassContext& context, GrabPassTextures* grabMap)
{
    const FastPropertyName name = GetGrabPassName(pass);
    if (grabMap != nullptr)
    {
        GrabPassTexture* entry = grabMap->Find(name);
        if (entry == nullptr)
            return;
        // A named grab copies once per loop; the default one at every grab pass.
        if ((entry->flags & (GrabPassTexture::kDefaultName | GrabPassTexture::kGrabbed)) != GrabPassTexture::kGrabbed)
        {
            GrabIntoRenderSurface(entry->colorSurface, nullptr, entry->rect.x, entry->rect.y, entry->rect.width, entry->rect.height);
            entry->flags |= GrabPassTexture::kGrabbed;
        }
        context.properties.CopyTexturePropertyFrom(entry->properties, name);
        return;
    }
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    if (RenderTexture* texture = GetGrabTexture(*camera, name, !pass.GetGrabTextureName().IsValid(), true, nullptr))
        SetRenderTextureProperty(context.properties, TexturePropertyName(name), texture);
}

void ReleaseGrabTextures()
{
    ReturnToPool(s_DefaultGrab);
    s_DefaultGrab = PPtr<RenderTexture>();
    for (const NamedGrab& grab : NamedGrabs())
        ReturnToPool(grab.texture);
    NamedGrabs().clear();
}

void ResetGrabTextures()
{
    s_DefaultGrab = PPtr<RenderTexture>();
    NamedGrabs().clear();
}

void InstallGrabPassApplication()
{
    ResetGrabTextures();
    ShaderLab::SetGrabPassApplyFunction(&ApplyGrabPass);
}

void RemoveGrabPassApplication()
{
    ShaderLab::SetGrabPassApplyFunction(nullptr);
    ResetGrabTextures();
}
