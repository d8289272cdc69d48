#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kSurfaceShadowMapFlag = 0x08;

uint64_t SurfaceCopyContext()
{
    return gGL->GetCurrentContext();
}

// The surface's texture record when it has a GL texture; null otherwise (an ID out of range is
// reported by the lookup).
TextureRecordGLES* SurfaceGLTexture(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || surface->textureID == 0)
        return nullptr;
    TextureRecordGLES* record = GetGLTextureRecord(surface->textureID);
    return record != nullptr && record->name != 0 ? record : nullptr;
}

// The texture target a surface's storage takes by its dimension.
GLenum SurfaceTextureTarget(const RenderSurfaceBase& surface)
{
    const bool multisampledTexture = (surface.flags & kSurfaceMultisampledTextureGLES) != 0;
    if (surface.dimension == kTexDim2D && multisampledTexture)
        return GL_TEXTURE_2D_MULTISAMPLE;
    if (surface.dimension == kTexDim2DArray && (multisampledTexture || (surface.samples >= 2 && !GetGraphicsCaps().hasMultiviewMSAA)))
        return GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES;
    return GetGLTextureTargetOfDimension(surface.dimension == kTexDimNone ? kTexDim2D : surface.dimension);
}

bool IsMultisampledSurfaceTarget(GLenum target)
{
    return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES;
}

// The framebuffer of the current context that holds just the surface (colour or depth).
ContextObjectGLES SurfaceFramebuffer(RenderSurfaceBase* surface)
{
    return {surface->colorSurface ? FramebufferGLES::GetFramebufferForColor(surface) : FramebufferGLES::GetFramebufferForDepth(surface), SurfaceCopyContext()};
}

ContextObjectGLES SurfaceCopyDrawBinding()
{
    return gGL->GetFramebufferBinding(kFramebufferDrawGLES);
}

// The storage shared by texture IDs: made with a count of 1.
void CreateSurfaceSharedCount(RenderSurfaceGLES& surface)
{
    surface.sharedCount = KESTU_NEW(int32_t, MemLabelIdentifier::GfxDevice);
    *surface.sharedCount = 1;
}

// Storage for a surface with a texture ID: a GL texture the size of the surface, or none (false)
// where GL cannot hold the samples in a texture of that target.
bool CreateSurfaceGLTexture(GfxDeviceGLES& device, RenderSurfaceGLES& surface, TextureRecordGLES& record, bool& refused)
{
    refused = false;
    const GLenum target = SurfaceTextureTarget(surface);
    // Samples go into a multisampled renderbuffer: a plain texture target holds one.
    if (surface.samples > 1 && !IsMultisampledSurfaceTarget(target))
        return false;
    const int32_t depth = std::max<int32_t>(surface.depth, 1);
    const int32_t mips = (surface.flags & RenderSurfaceBase::kCreateMipmaps) != 0 ? CalculateMipMapCount3D(surface.width, surface.height, surface.dimension == kTexDim3D ? depth : 1) : 1;
    GLuint name = 0;
    gGL->glGenTextures(1, &name);
    const int32_t levels = gGL->AllocateTexture(name, target, surface.format, mips, surface.samples, surface.width, surface.height, surface.dimension == kTexDimCUBE ? 1 : depth);
    if (levels == 0)
    {
        gGL->DeleteTexture(name);
        refused = true;
        return false;
    }
    record.name = name;
    record.target = target;
    record.format = surface.format;
    record.width = surface.width;
    record.height = surface.height;
    record.depth = surface.dimension == kTexDimCUBE ? 6 : depth;
    record.levels = levels;
    record.internalFormat = gGL->GetTranslate().GetFormatDesc(surface.format).internalFormat;
    BindTextureUnitGLES(device.GetDeviceState(), name, target, 0, kUnknownSamplerStateGLES);
    if (surface.dimension == kTexDim2D && !IsMultisampledSurfaceTarget(target))
    {
        // Bilinear and clamped, as every 2D surface starts.
        GfxTextureParams sampler;
        sampler.filter = 1;
        sampler.wrapU = sampler.wrapV = sampler.wrapW = 1;
        sampler.samplerUsage = 2;
        gGL->SetTextureParameters(target, sampler, 1);
    }
    return true;
}

bool CreateSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface, GraphicsFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    surface.format = format;
    CreateSurfaceSharedCount(surface);
    surface.samples = std::clamp(surface.samples, 1, std::max(caps.gles.maxSamples, 1));
    TextureRecordGLES* record = surface.textureID != 0 ? GetOrCreateGLTextureRecord(surface.textureID) : nullptr;
    if ((surface.flags & RenderSurfaceBase::kDisplaySurface) != 0)
        return true;
    bool textured = false;
    if (record != nullptr && record->name == 0)
    {
        bool refused = false;
        textured = CreateSurfaceGLTexture(device, surface, *record, refused);
        if (refused)
            return false;
    }
    else
        textured = record != nullptr;
    if (!textured)
    {
        if (surface.renderbuffer == 0)
            surface.renderbuffer = gGL->CreateRenderbuffer(surface.samples, format, surface.width, surface.height);
        const bool depthOrStencil = IsDepthGraphicsFormat(format) || IsStencilGraphicsFormat(format);
        if (surface.stencilRenderbuffer == 0 && depthOrStencil && !caps.gles.hasPackedDepthStencil && !caps.gles.isAdrenoES2Legacy)
            surface.stencilRenderbuffer = gGL->CreateRenderbuffer(surface.samples, kFormatS8_UInt, surface.width, surface.height);
    }
    if (!surface.colorSurface && textured && (surface.flags & kSurfaceShadowMapFlag) != 0 && surface.samples < 2)
    {
        BindTextureUnitGLES(device.GetDeviceState(), record->name, record->target, 0, kUnknownSamplerStateGLES);
        gGL->glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gGL->glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return gGL->glGetError() == GL_NO_ERROR;
}

// The resolve target of a copy out of a multisampled source: a single-sampled colour surface of
// the source's size, resolved into and bound for reading.
struct TemporaryResolveGLES
{
    RenderSurfaceHandle surface;
    TextureID texture = 0;
};

TemporaryResolveGLES MakeTemporaryResolve(GfxDeviceGLES& device, RenderSurfaceBase* source, GraphicsFormat format)
{
    TemporaryResolveGLES temporary;
    temporary.texture = device.CreateTextureID();
    temporary.surface = device.CreateRenderColorSurface(temporary.texture, source->width, source->height, 1, 1, kTexDim2D, format, 0);
    if (!temporary.surface.IsValid() || !GLESSurfaceHasNativeObject(temporary.surface.object))
        return temporary;
    const ContextObjectGLES from = source->backBuffer ? SurfaceCopyDrawBinding() : SurfaceFramebuffer(source);
    const ContextObjectGLES to = SurfaceFramebuffer(temporary.surface.object);
    const RectInt rect(0, 0, source->width, source->height);
    gGL->BlitFramebuffer(from, 1, to, ContextObjectGLES(), rect, rect, 0);
    gGL->BindFramebuffer(kFramebufferReadGLES, to.name, to.context);
    return temporary;
}

void ReleaseTemporaryResolve(GfxDeviceGLES& device, TemporaryResolveGLES& temporary, ContextObjectGLES draw)
{
    if (temporary.surface.IsValid())
    {
        gGL->BindFramebuffer(kFramebufferDrawGLES, draw.name, draw.context);
        device.DestroyRenderSurface(temporary.surface);
    }
    if (temporary.texture != 0)
        device.FreeTextureID(temporary.texture);
    temporary = TemporaryResolveGLES();
}

// Whether the source carries every colour and alpha component the destination has.
bool SourceCoversComponents(GraphicsFormat source, GraphicsFormat destination)
{
    const auto components = [](GraphicsFormat format, bool alpha) {
        if (IsDepthGraphicsFormat(format) || IsStencilGraphicsFormat(format))
            return 0u;
        return alpha ? GetGraphicsFormatAlphaComponents(format) : GetGraphicsFormatColorComponents(format);
    };
    return components(source, false) >= components(destination, false) && components(source, true) >= components(destination, true);
}

// Packs the rows of a glReadPixels apart by the image's row pitch.
void ReadSurfacePixelsInto(int32_t x, int32_t y, int32_t width, int32_t height, GLenum format, GLenum type, uint8_t* data, int32_t rowBytes, uint32_t pixelBytes)
{
    gGL->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const uint32_t tight = uint32_t(width) * pixelBytes;
    if (rowBytes > 0 && uint32_t(rowBytes) % pixelBytes == 0 && (uint32_t(rowBytes) == tight || GetGraphicsCaps().gles.isAboveES2))
    {
        // Rows wider than the rectangle need a row length (left 0 otherwise).
        const bool padded = uint32_t(rowBytes) != tight;
        if (padded)
            gGL->glPixelStorei(GL_PACK_ROW_LENGTH, GLint(uint32_t(rowBytes) / pixelBytes));
        gGL->glReadPixels(x, y, width, height, format, type, data);
        if (padded)
            gGL->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        return;
    }
    // A bottom-up view: row by row.
    for (int32_t row = 0; row < height; ++row)
        gGL->glReadPixels(x, y + row, width, 1, format, type, data + int64_t(row) * rowBytes);
}
}

GraphicsFormat GetSurfaceGraphicsFormatGLES(const RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return kFormatRGBA8_UNorm;
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    if (gles->format != kFormatNone)
        return gles->format;
    const GraphicsFormat display = gles->internalFormat != 0 ? GetGraphicsFormatFromGLInternalFormat(gles->internalFormat) : kFormatNone;
    return display != kFormatNone ? display : kFormatRGBA8_UNorm;
}

bool CreateColorSurfaceStorageGLES(GfxDeviceGLES& device, RenderSurfaceGLES& surface, GraphicsFormat format)
{
    return CreateSurfaceStorage(device, surface, format);
}

bool CreateDepthSurfaceStorageGLES(GfxDeviceGLES& device, RenderSurfaceGLES& surface, GraphicsFormat format)
{
    return CreateSurfaceStorage(device, surface, format);
}

void DestroySurfaceStorageGLES(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    if (surface.sharedCount == nullptr)
        return;
    const int32_t left = std::atomic_ref<int32_t>(*surface.sharedCount).fetch_sub(1, std::memory_order_acq_rel) - 1;
    int32_t* count = surface.sharedCount;
    surface.sharedCount = nullptr;
    if (left > 0)
    {
        // Another texture ID still names the objects: only this ID's record goes.
        if (surface.textureID != 0 && GetGLTextureRecord(surface.textureID) != nullptr)
            TextureIdMap::RemoveResource(surface.textureID);
        surface.renderbuffer = 0;
        surface.stencilRenderbuffer = 0;
        return;
    }
    KESTU_DELETE(count, MemLabelIdentifier::GfxDevice);
    if (surface.textureID != 0 && GetGLTextureRecord(surface.textureID) != nullptr)
        device.DeleteTexture(surface.textureID);
    gGL->DeleteRenderbuffer(surface.renderbuffer);
    gGL->DeleteRenderbuffer(surface.stencilRenderbuffer);
    surface.renderbuffer = 0;
    surface.stencilRenderbuffer = 0;
}

void ShareSurfaceTextureGLES(RenderSurfaceGLES& surface, TextureID sharedFrom)
{
    if (surface.sharedCount != nullptr)
        std::atomic_ref<int32_t>(*surface.sharedCount).fetch_add(1, std::memory_order_acq_rel);
    if (surface.textureID == 0 || surface.textureID == sharedFrom)
        return;
    const TextureRecordGLES* original = sharedFrom != 0 ? GetGLTextureRecord(sharedFrom) : nullptr;
    if (original == nullptr)
        return;
    TextureRecordGLES* copy = KESTU_NEW(TextureRecordGLES, MemLabelIdentifier::GfxDevice, *original);
    TextureIdMap::UpdateResource(surface.textureID, copy);
}

bool SurfaceNeedsResolveGLES(const RenderSurfaceBase* source, const RenderSurfaceBase* destination)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (source == nullptr || !caps.hasMSAARenderTextures || caps.hasAutoResolveMSAA)
        return false;
    if (destination != nullptr && caps.gles.hasBlitFramebuffer &&
        IsIEEEFloatGraphicsFormat(GetSurfaceGraphicsFormatGLES(source)) != IsIEEEFloatGraphicsFormat(GetSurfaceGraphicsFormatGLES(destination)))
        return true;
    if (source->backBuffer)
        return gGL->GetInteger(GL_SAMPLES) > 0;
    return source->samples >= 2;
}

void ResolveColorSurfaceGLES(GfxDeviceGLES&, RenderSurfaceBase* destination, RenderSurfaceBase* source)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMSAARenderTextures || caps.hasAutoResolveMSAA || destination == nullptr || source == nullptr)
        return;
    const RectInt sourceRect(0, 0, source->width, source->height);
    const RectInt destinationRect(0, 0, destination->width, destination->height);
    const TextureRecordGLES* layers = SurfaceGLTexture(source);
    ContextStateGLES* state = GetCurrentGLESContextState();
    if (destination->depth >= 2 && layers != nullptr && state != nullptr && gGL->glFramebufferTextureLayer != nullptr &&
        (layers->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES || layers->target == GL_TEXTURE_2D_ARRAY))
    {
        // Slice by slice: each source layer is read through the context's extra framebuffer.
        const ContextObjectGLES read = gGL->GetFramebufferBinding(kFramebufferReadGLES);
        if (state->extraFramebuffer == 0)
            state->extraFramebuffer = gGL->GenFramebuffer().name;
        const ContextObjectGLES extra{state->extraFramebuffer, state->Context()};
        const int32_t slices = std::min<int32_t>(destination->depth, std::max<int32_t>(source->depth, 1));
        for (int32_t slice = 0; slice < slices; ++slice)
        {
            gGL->BindFramebuffer(kFramebufferReadGLES, extra.name, extra.context);
            gGL->glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, layers->name, 0, slice);
            const ContextObjectGLES to{FramebufferGLES::GetFramebufferForColorSlice(destination, slice), SurfaceCopyContext()};
            gGL->BlitFramebuffer(extra, 1, to, ContextObjectGLES(), sourceRect, destinationRect, 0);
        }
        gGL->BindFramebuffer(kFramebufferReadGLES, read.name, read.context);
        return;
    }
    const ContextObjectGLES from = source->backBuffer ? SurfaceCopyDrawBinding() : SurfaceFramebuffer(source);
    const ContextObjectGLES to = SurfaceFramebuffer(destination);
    gGL->BlitFramebuffer(from, 1, to, ContextObjectGLES(), sourceRect, destinationRect, 0);
}

void ResolveDepthIntoTextureGLES(GfxDeviceGLES&, RenderSurfaceBase* destination)
{
    if (destination == nullptr || !GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    const ContextObjectGLES from = SurfaceCopyDrawBinding();
    const ContextObjectGLES to = SurfaceFramebuffer(destination);
    const RectInt rect(0, 0, destination->width, destination->height);
    gGL->BlitFramebuffer(from, 1, to, ContextObjectGLES(), rect, rect, 1);
}

void GrabIntoRenderTextureGLES(GfxDeviceGLES& device, RenderSurfaceBase* destination, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const TextureRecordGLES* target = SurfaceGLTexture(destination);
    RenderSurfaceBase* source = device.GetActiveRenderColorSurface(0);
    if (target == nullptr || source == nullptr || width <= 0 || height <= 0)
        return;
    const ContextObjectGLES draw = SurfaceCopyDrawBinding();
    const ContextObjectGLES read = gGL->GetFramebufferBinding(kFramebufferReadGLES);
    gGL->BindFramebuffer(kFramebufferReadGLES, draw.name, draw.context);
    const GraphicsFormat sourceFormat = GetSurfaceGraphicsFormatGLES(source);
    const GraphicsFormat destinationFormat = GetSurfaceGraphicsFormatGLES(destination);
    TemporaryResolveGLES temporary;
    if (SurfaceNeedsResolveGLES(source, destination))
    {
        device.IssueBarrierIfNeeded(kBarrierFramebufferGLES, target->lastShaderWrite);
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        if (whole && (sourceFormat == destinationFormat || SourceCoversComponents(sourceFormat, destinationFormat)))
        {
            // The resolve is the copy.
            ResolveColorSurfaceGLES(device, destination, source);
            gGL->BindFramebuffer(kFramebufferReadGLES, read.name, read.context);
            return;
        }
        temporary = MakeTemporaryResolve(device, source, destinationFormat);
    }
    BindTextureUnitGLES(device.GetDeviceState(), target->name, GL_TEXTURE_2D, 0, kUnknownSamplerStateGLES);
    device.IssueBarrierIfNeeded(kBarrierTextureUpdateGLES, target->lastShaderWrite);
    const bool sourceInteger = IsIntegerGraphicsFormat(sourceFormat);
    // A float or unorm source texture is drawn into the destination by the context's blitter.
    RenderSurfaceBase* copySource = temporary.surface.IsValid() ? temporary.surface.object : source;
    const TextureRecordGLES* sourceTexture = SurfaceGLTexture(copySource);
    BlitterGLES* blitter = sourceTexture != nullptr && sourceTexture->target == GL_TEXTURE_2D && !sourceInteger ? FramebufferGLES::GetBlitter(device) : nullptr;
    if (blitter != nullptr && blitter->program != 0)
    {
        const ContextObjectGLES to = SurfaceFramebuffer(destination);
        gGL->BindFramebuffer(kFramebufferDrawGLES, to.name, to.context);
        gGL->BindFramebuffer(kFramebufferReadGLES, to.name, to.context);
        blitter->BlitRect(device, copySource->width, copySource->height, copySource->textureID, x, y, width, height, RectInt(0, 0, width, height));
        gGL->BindFramebuffer(kFramebufferDrawGLES, draw.name, draw.context);
        ReleaseTemporaryResolve(device, temporary, draw);
        gGL->BindFramebuffer(kFramebufferReadGLES, read.name, read.context);
        return;
    }
    const bool sameKind = sourceInteger == IsIntegerGraphicsFormat(destinationFormat);
    const bool hasComponents = GetGraphicsFormatColorComponents(destinationFormat) + GetGraphicsFormatAlphaComponents(destinationFormat) > 0;
    const bool copyTex = sourceFormat == destinationFormat ||
                         (sameKind && (GetGraphicsCaps().gles.isDesktopLevel || !IsIEEEFloatGraphicsFormat(sourceFormat)) && hasComponents && SourceCoversComponents(sourceFormat, destinationFormat));
    if (copyTex)
        gGL->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    else if (GetGraphicsCaps().gles.hasBlitFramebuffer && sameKind)
    {
        const ContextObjectGLES from = gGL->GetFramebufferBinding(kFramebufferReadGLES);
        gGL->BlitFramebuffer(from, 1, SurfaceFramebuffer(destination), ContextObjectGLES(), RectInt(x, y, width, height), RectInt(0, 0, width, height), 0);
    }
    else
    {
        device.IssueBarrierIfNeeded(kBarrierPixelBufferGLES, target->lastShaderWrite);
        dynamic_array<uint8_t> pixels(MemLabelIdentifier::GfxDevice);
        pixels.resize_uninitialized(size_t(width) * size_t(height) * 4);
        gGL->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gGL->glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        UploadTextureRegionGLES(target->name, kFormatRGBA8_UNorm, pixels.data(), 0, 0, 0, width, height);
    }
    ReleaseTemporaryResolve(device, temporary, draw);
    gGL->BindFramebuffer(kFramebufferReadGLES, read.name, read.context);
}

bool ReadbackImageGLES(GfxDeviceGLES& device, ImageReference& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY)
{
    const GraphicsFormat imageFormat = GetGraphicsFormat(image.GetFormat(), false);
    const uint32_t pixelBytes = GetGraphicsFormatBlockSize(imageFormat);
    if (image.GetImageData() == nullptr || imageFormat == kFormatNone || IsCompressedGraphicsFormat(imageFormat) || pixelBytes == 0)
    {
        ErrorString("ReadbackImage: the image has no pixels to read into");
        return false;
    }
    // The rectangle must lie inside the image: nothing is written past it.
    if (width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0 || int64_t(destinationX) + width > image.GetWidth() ||
        int64_t(destinationY) + height > image.GetHeight())
    {
        ErrorStringMsg("ReadbackImage: a %dx%d rectangle at (%d, %d) does not fit a %dx%d image", int(width), int(height), int(destinationX), int(destinationY), int(image.GetWidth()),
                       int(image.GetHeight()));
        return false;
    }
    const ContextObjectGLES draw = SurfaceCopyDrawBinding();
    const ContextObjectGLES readBinding = gGL->GetFramebufferBinding(kFramebufferReadGLES);
    gGL->BindFramebuffer(kFramebufferReadGLES, draw.name, draw.context);
    RenderSurfaceBase* source = device.GetActiveRenderColorSurface(0);
    RenderSurfaceGLES* gles = static_cast<RenderSurfaceGLES*>(source);
    if (gles != nullptr && gles->format == kFormatNone && !gles->backBuffer)
        gles->format = kFormatRGBA8_UNorm;
    const GraphicsFormat sourceFormat = GetSurfaceGraphicsFormatGLES(source);
    TemporaryResolveGLES temporary;
    if (SurfaceNeedsResolveGLES(source, nullptr))
        temporary = MakeTemporaryResolve(device, source, sourceFormat);

    uint8_t* data = image.GetImageData() + int64_t(destinationY) * image.GetRowBytes() + int64_t(destinationX) * pixelBytes;
    const FormatDescGLES& sourceDesc = gGL->GetTranslate().GetFormatDesc(sourceFormat);
    const bool fourComponents = GetGraphicsFormatColorComponents(imageFormat) + GetGraphicsFormatAlphaComponents(imageFormat) == 4;
    bool read = true;
    if (imageFormat == sourceFormat && (GetGraphicsCaps().gles.isDesktopLevel || fourComponents))
        ReadSurfacePixelsInto(x, y, width, height, sourceDesc.format, sourceDesc.type, data, image.GetRowBytes(), pixelBytes);
    else if (fourComponents && IsFloat32GraphicsFormat(imageFormat) && IsHalfGraphicsFormat(sourceFormat))
    {
        ReadSurfacePixelsInto(x, y, width, height, GL_RGBA, GL_FLOAT, data, image.GetRowBytes(), pixelBytes);
        // GL hands R, G, B, A; an A, R, G, B image takes each texel's alpha to the front.
        if (imageFormat == kFormatARGB32_SFloat)
            for (int32_t row = 0; row < height; ++row)
            {
                float* texel = reinterpret_cast<float*>(data + int64_t(row) * image.GetRowBytes());
                for (int32_t column = 0; column < width; ++column, texel += 4)
                {
                    const float alpha = texel[3];
                    texel[3] = texel[2];
                    texel[2] = texel[1];
                    texel[1] = texel[0];
                    texel[0] = alpha;
                }
            }
    }
    else
    {
        const bool floatSource = IsIEEEFloatGraphicsFormat(sourceFormat);
        const GraphicsFormat readFormat = floatSource ? kFormatRGBA32_SFloat : kFormatRGBA8_UNorm;
        const uint32_t readBytes = GetGraphicsFormatBlockSize(readFormat);
        dynamic_array<uint8_t> pixels(MemLabelIdentifier::GfxDevice);
        pixels.resize_uninitialized(size_t(width) * size_t(height) * readBytes);
        ReadSurfacePixelsInto(x, y, width, height, GL_RGBA, floatSource ? GL_FLOAT : GL_UNSIGNED_BYTE, pixels.data(), int32_t(width * readBytes), readBytes);
        // Row by row: the image's rows may run bottom-up.
        for (int32_t row = 0; row < height && read; ++row)
            read = ConvertImageGraphicsFormat(readFormat, pixels.data() + size_t(row) * width * readBytes, imageFormat, data + int64_t(row) * image.GetRowBytes(), 0, width, 1, 1);
        if (!read)
            ErrorStringMsg("ReadbackImage: cannot convert %s pixels into a %s image", GetGraphicsFormatName(readFormat), GetGraphicsFormatName(imageFormat));
    }
    ReleaseTemporaryResolve(device, temporary, draw);
    gGL->BindFramebuffer(kFramebufferDrawGLES, draw.name, draw.context);
    gGL->BindFramebuffer(kFramebufferReadGLES, readBinding.name, readBinding.context);
    return read;
}
