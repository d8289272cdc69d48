// The image effects of a camera: the script components that post-process what it drew, in two
// lists (after the opaque objects, and at the end), and the chain that runs a list from a source
// target to a destination through temporaries "ImageEffects Temp". Effects register through the
// script bridge when their behaviour is enabled on a camera's game object.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class RenderTexture;
struct RenderTextureDesc;
struct ShaderPassContext;
namespace Kestu
{
class Component;
}

// Called with the effect's component, the input and the output (null: the back buffer).
typedef void (*ImageFilterCallback)(Kestu::Component* component, RenderTexture* source, RenderTexture* destination);

enum ImageFilterKind : int32_t
{
    kImageFilterOpaque = 0,
    kImageFilterFinal = 1,
    // At the end, after dynamic-resolution scaling.
    kImageFilterAfterScale = 2,
};

struct ImageFilter
{
    Kestu::Component* component = nullptr;
    ImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    int32_t kind = kImageFilterFinal;
};

class ImageFilters
{
public:
    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Into the opaque list (kind 0) or the final list, kept in order of kind, then of the
    // component's index on its game object; equal keys keep the order they came in.
    void AddImageFilter(const ImageFilter& filter);
    // Every record of the component and callback, from both lists.
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_FinalFilters; }
    bool IsEmpty() const { return m_OpaqueFilters.empty() && m_FinalFilters.empty(); }
    // Both lists emptied and their storage freed.
    void Clear();

private:
    dynamic_array<ImageFilter> m_OpaqueFilters{MemLabelIdentifier::NewDelete};
    dynamic_array<ImageFilter> m_FinalFilters{MemLabelIdentifier::NewDelete};
};

// Runs the filters from source to destination (null: the back buffer). An empty list copies the
// source into a different destination; a list whose last filter works in place draws into a
// temporary and copies it back. A temporary the pool cannot give is the back buffer instead
// (logged once).
void RenderImageFilters(ShaderPassContext& passContext, RenderTexture* source, RenderTexture* destination, const dynamic_array<ImageFilter>& filters);
// The camera registry's current camera and stack: the opaque list in place on the working
// target, answering the stack's intermediate target; the final list from the working target to
// the stack's output, answering the camera's final target when it is the last of its stack, else
// the intermediate.
RenderTexture* RenderImageFiltersOpaque(const dynamic_array<ImageFilter>& filters);
RenderTexture* RenderImageFiltersFinal(const dynamic_array<ImageFilter>& filters);

// A temporary "ImageEffects Temp" of the current camera's size (half of it where asked), in the
// camera colour format for hdr; null when the pool gives none.
RenderTexture* GetImageEffectTemp(bool withDepth, bool hdr, int32_t antiAliasing, bool halfWidth, bool halfHeight, bool array, bool dynamicallyScalable);
// The same from a descriptor's size, slices, dimension and flags, without depth or anti-aliasing.
RenderTexture* GetImageEffectTempLike(const RenderTextureDesc& descriptor, bool hdr);
