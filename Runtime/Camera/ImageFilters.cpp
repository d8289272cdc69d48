#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"

namespace
{
constexpr const char* kImageEffectTempName = "ImageEffects Temp";

int32_t ComponentIndexOf(const Kestu::Component* component)
{
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}

// Where a blit into the target writes: every slice of a 2D array, else slice 0.
int32_t CopySliceOf(const RenderTexture* target)
{
    return target != nullptr && target->GetDimension() == kTexDim2DArray ? -1 : 0;
}

RenderTexture* NameTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
    {
        // The chain goes on with the back buffer in its place: the effect then draws to the screen.
        LogMessageOnce(basic_string("ImageEffects: temporary render texture unavailable"), kLogModeWarning, 0);
        return nullptr;
    }
    texture->CorrectVerticalTexelSize(true);
    texture->SetName(kImageEffectTempName);
    return texture;
}

void ReleaseTemporary(RenderTexture* texture)
{
    if (texture != nullptr && RenderBufferManagerExists())
        GetRenderBufferManager().ReleaseTempBuffer(texture);
}

bool IsHDRTarget(const RenderTexture* texture)
{
    return texture != nullptr && IsHDRRenderTextureFormat(RenderTextureFormat(texture->GetRenderTextureDesc().colorFormat));
}

// The filter's component, when it still exists: an effect may destroy its own or another one.
struct LiveFilter
{
    ImageFilter filter;
    int32_t instanceID;
    bool IsAlive() const { return filter.component != nullptr && InstanceIDMapFind(instanceID) == filter.component; }
};

void CallFilter(const LiveFilter& filter, RenderTexture* input, RenderTexture* output)
{
    if (filter.filter.callback != nullptr && filter.IsAlive())
        filter.filter.callback(filter.filter.component, input, output);
}

void CopyIntoTarget(ShaderPassContext& passContext, RenderTexture* source, RenderTexture* destination, uint32_t flags)
{
    Blit(passContext, source, destination, CopySliceOf(destination), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), flags);
}
} // namespace

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    dynamic_array<ImageFilter>& list = filter.kind == kImageFilterOpaque ? m_OpaqueFilters : m_FinalFilters;
    const int32_t index = ComponentIndexOf(filter.component);
    size_t at = list.size();
    while (at > 0)
    {
        const ImageFilter& before = list[at - 1];
        if (before.kind < filter.kind || (before.kind == filter.kind && ComponentIndexOf(before.component) <= index))
            break;
        --at;
    }
    list.insert(list.begin() + at, filter);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    for (dynamic_array<ImageFilter>* list : {&m_OpaqueFilters, &m_FinalFilters})
    {
        size_t kept = 0;
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].component != filter.component || (*list)[i].callback != filter.callback)
                (*list)[kept++] = (*list)[i];
        list->resize_uninitialized(kept);
    }
}

void ImageFilters::Clear()
{
    m_OpaqueFilters.free_storage();
    m_FinalFilters.free_storage();
}

RenderTexture* GetImageEffectTemp(bool withDepth, bool hdr, int32_t antiAliasing, bool halfWidth, bool halfHeight, bool array, bool dynamicallyScalable)
{
    if (!RenderBufferManagerExists())
        return NameTemporary(nullptr);
    uint32_t request = 0;
    if (array)
        request |= RenderBufferManager::kRequest2DArray;
    if (dynamicallyScalable)
        request |= RenderBufferManager::kRequestDynamicallyScalable;
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferFromSettings(halfWidth ? -2 : -1, halfHeight ? -2 : -1, array ? 2 : 1, withDepth ? 2 : 0,
        GetCameraTargetFormat(hdr, false, false), 0, request, antiAliasing, 0);
    return NameTemporary(texture);
}

RenderTexture* GetImageEffectTempLike(const RenderTextureDesc& descriptor, bool hdr)
{
    if (!RenderBufferManagerExists())
        return NameTemporary(nullptr);
    RenderTextureDesc desc = descriptor;
    desc.antiAliasing = 1;
    desc.depthFormat = 0;
    desc.colorFormat = GetCameraTargetFormat(hdr, false, false);
    return NameTemporary(GetRenderBufferManager().GetTempBufferDesc(desc));
}

void RenderImageFilters(ShaderPassContext& passContext, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& filters)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || GetGraphicsCaps().npotRenderTextureSupport == 0)
        return;
    if (filters.empty())
    {
        if (source == destination)
            return;
        SetRenderSurfacesMemoryless(destination, true);
        PrepareImageFilterTarget(destination);
        const RectInt viewport = device->GetViewport();
        uint32_t flags = kBlitBindDestination;
        CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
        Camera* camera = GetRenderManager().GetCurrentCamera();
        if (destination != nullptr && camera != nullptr && stack != nullptr && stack->IsLastCameraInStack())
        {
            device->SetViewport(RectfToRectInt(camera->GetPixelRect()));
            flags |= kBlitKeepViewport;
        }
        CopyIntoTarget(passContext, source, destination, flags);
        device->SetViewport(viewport);
        return;
    }

    // The effects run from a copy of the list: one may enable or disable others while it runs.
    dynamic_array<LiveFilter> chain(MemLabelIdentifier::TempAlloc);
    chain.reserve(filters.size());
    for (const ImageFilter& filter : filters)
        chain.push_back(LiveFilter{filter, filter.component != nullptr ? filter.component->GetInstanceID() : 0});

    bool hdr = IsHDRTarget(source);
    RenderTexture* input = source;
    if (chain[0].filter.kind == kImageFilterAfterScale && (source != destination || chain.size() >= 2))
    {
        // A full-size copy the scaling does not touch.
        input = GetImageEffectTemp(false, hdr, 1, false, false, source != nullptr && source->GetDimension() == kTexDim2DArray, false);
        CopyIntoTarget(passContext, source, input, kBlitBindDestination);
    }
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    for (size_t i = 0; i + 1 < chain.size(); ++i)
    {
        if (chain[i].filter.transformsToLDR)
            hdr = false;
        RenderTexture* output = nullptr;
        if (input != nullptr)
        {
            RenderTextureDesc desc = input->GetRenderTextureDesc();
            if (chain[i + 1].filter.kind == kImageFilterAfterScale)
                desc.flags &= ~uint32_t(kRTFlagDynamicallyScalable);
            if (linear)
                desc.flags |= kRTFlagSRGB;
            output = GetImageEffectTempLike(desc, hdr);
        }
        else
            output = GetImageEffectTemp(false, hdr, 1, false, false, false, false);
        if (output != nullptr)
            PrepareImageFilterTarget(output);
        CallFilter(chain[i], input, output);
        if (input != source)
            ReleaseTemporary(input);
        input = output;
    }

    const LiveFilter& last = chain.back();
    const bool inPlace = destination == input;
    RenderTexture* output = destination;
    if (inPlace)
    {
        if (destination != nullptr)
        {
            RenderTextureDesc desc = destination->GetRenderTextureDesc();
            if (last.filter.kind == kImageFilterAfterScale)
                desc.flags &= ~uint32_t(kRTFlagDynamicallyScalable);
            output = GetImageEffectTempLike(desc, hdr);
        }
        else
            output = GetImageEffectTemp(false, hdr, 1, false, false, false, false);
    }
    SetRenderSurfacesMemoryless(output, true);
    PrepareImageFilterTarget(output);
    CallFilter(last, input, output);
    if (input != source)
        ReleaseTemporary(input);
    if (inPlace)
    {
        SetRenderSurfacesMemoryless(destination, true);
        PrepareImageFilterTarget(destination);
        CopyIntoTarget(passContext, output, destination, kBlitBindDestination);
        ReleaseTemporary(output);
    }
}

RenderTexture* RenderImageFiltersOpaque(const dynamic_array<ImageFilter>& filters)
{
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (stack == nullptr)
    {
        RenderTexture* working = camera != nullptr ? camera->GetCurrentTarget() : nullptr;
        if (passContext != nullptr)
            RenderImageFilters(*passContext, working, working, filters);
        return working;
    }
    RenderTexture* working = stack->GetTargetForCamera(true);
    if (passContext != nullptr)
        RenderImageFilters(*passContext, working, working, filters);
    return stack->GetOrCreateIntermediateTarget();
}

RenderTexture* RenderImageFiltersFinal(const dynamic_array<ImageFilter>& filters)
{
    ShaderPassContext* passContext = GetGlobalShaderPassContext();
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (stack == nullptr)
    {
        RenderTexture* working = camera != nullptr ? camera->GetCurrentTarget() : nullptr;
        RenderTexture* destination = camera != nullptr ? camera->GetTargetTexture() : nullptr;
        if (passContext != nullptr)
            RenderImageFilters(*passContext, working, destination, filters);
        return destination;
    }
    RenderTexture* working = stack->GetTargetForCamera(true);
    RenderTexture* destination = stack->GetTargetForCamera(false);
    if (passContext != nullptr)
        RenderImageFilters(*passContext, working, destination, filters);
    return stack->IsLastCameraInStack() ? stack->GetFinalTarget() : stack->GetOrCreateIntermediateTarget();
}
