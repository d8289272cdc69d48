// The image effects of a camera: the script components that post-process what it drew, in two
// lists (after the opaque objects, and at the end), and the chain that runs a list from a source
// target to a destination. Effects register through the script bridge; until one does the lists
// stay empty and an in-place run draws nothing.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class Object;
class RenderTexture;
struct ShaderPassContext;

// Called with the effect's component, the input and the output (null: the back buffer).
typedef void (*ImageFilterCallback)(Object* component, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Object* component = nullptr;
    ImageFilterCallback callback = nullptr;
    bool transformsToLDR = false;
    // 0 after the opaque objects, 1 at the end, 2 at the end after dynamic-resolution scaling.
    int32_t kind = 1;
};

class ImageFilters
{
public:
    ImageFilters() = default;
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    const dynamic_array<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_FinalFilters; }
    // Both lists emptied and their storage freed.
    void Clear();

private:
    dynamic_array<ImageFilter> m_OpaqueFilters{MemLabelIdentifier::NewDelete};
    dynamic_array<ImageFilter> m_FinalFilters{MemLabelIdentifier::NewDelete};
};

// Runs the filters from source to destination. An empty list in place (source equals
// destination: the back buffer of a camera without an intermediate target) does nothing; any other
// run needs the copy blit, which this build does not have, and draws nothing either. Answers the
// target the result is in.
RenderTexture* RenderImageFilters(ShaderPassContext& passContext, RenderTexture* source, RenderTexture* destination,
    const dynamic_array<ImageFilter>& filters);

class Texture;
// Draws the source (its element: a cube face or slice) into a face of the destination, made if
// needed. This build has no blit shaders: only a source of the destination's format and size is
// drawn, as a device copy; anything else logs "Unable to blit. Shader is not yet initialized!".
// Whether it drew.
bool Blit(Texture* source, RenderTexture* destination, int32_t sourceElement = 0, int32_t destinationFace = 0);
