// The call layer's texture operations: storage for a graphics format, uploads of levels and
// regions, copies, mips, sparse textures, texture buffers, sampling parameters and samplers, and
// the target of a texture that came from outside. Each binds the texture on the active unit and
// binds back what that unit held.
#include <algorithm>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
// Targets GL has no standard names for in the ES headers.
constexpr GLenum kGLTextureTarget = 0x1006;
constexpr GLenum kGLTextureLodBias = 0x8501;
constexpr GLenum kGLTextureSwizzle[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
// Pending GL errors drained before a probe; a driver that never stops answering errors ends it.
constexpr int kMaxDrainedErrors = 64;

bool IsMultisampleTarget(GLenum target)
{
    return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}

bool IsArrayTarget(GLenum target)
{
    return target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
}

bool IsVolumeTarget(GLenum target)
{
    return target == GL_TEXTURE_3D || IsArrayTarget(target);
}

bool IsCubeFace(GLenum target)
{
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// The target a texture binds to: a cube face binds its cube map.
GLenum BindingTarget(GLenum target)
{
    return IsCubeFace(target) ? GLenum(GL_TEXTURE_CUBE_MAP) : target;
}

// Whether GL can give a multisample target storage of the format: ES 3.1 (or desktop 4.3) and
// the entry point; arrays only through immutable storage.
bool CanStoreMultisampleTargetGLES(const ApiGLES& api, GLenum target, GraphicsFormat format)
{
    if (!GetGraphicsCaps().gles.isES31OrCore43)
        return false;
    const bool storage = (api.GetTranslate().GetFormatDesc(format).flags & kFormatDescGLESStorage) != 0;
    if (IsVolumeTarget(target))
        return storage && api.glTexStorage3DMultisample != nullptr;
    return (storage && api.glTexStorage2DMultisample != nullptr) || api.glTexImage2DMultisample != nullptr;
}

// floor(log2(b)) + 1 of the largest block side: the levels smaller than a block are not made.
int32_t BlockLevels(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const uint32_t side = std::max({uint32_t(desc.blockWidth), uint32_t(desc.blockHeight), uint32_t(desc.blockDepth), 1u});
    int32_t levels = 0;
    for (uint32_t b = side; b != 0; b >>= 1)
        ++levels;
    return levels;
}

// A wrap mode the caps can give: mirror once becomes mirror where it is missing, external
// textures always clamp.
GLint WrapModeGLES(int32_t mode, bool external, const GraphicsCaps& caps)
{
    if (external)
        return GL_CLAMP_TO_EDGE;
    if (mode == 3 && !caps.hasMirrorOnceWrap)
        mode = 2;
    return GLint(TranslateFixedGLES(kWrapModeGLES, uint32_t(mode), GL_REPEAT));
}

// Binds a texture on the active unit for one operation and binds back what the unit held (the
// target used emptied again when the unit held another target).
class ScopedTextureBindingGLES
{
public:
    ScopedTextureBindingGLES(ApiGLES& api, GLenum target, GLuint name)
        : m_Api(api)
        , m_Target(BindingTarget(target))
    {
        if (m_Api.GetActiveTextureUnit() < 0)
            m_Api.ActivateTextureUnit(0);
        const int32_t unit = m_Api.GetActiveTextureUnit();
        m_PreviousName = m_Api.GetBoundTexture(unit);
        m_PreviousTarget = m_Api.GetBoundTextureTarget(unit);
        m_Api.BindTexture(name, m_Target);
    }
    ~ScopedTextureBindingGLES()
    {
        if (m_PreviousTarget != m_Target)
            m_Api.BindTexture(0, m_Target);
        m_Api.BindTexture(m_PreviousName, m_PreviousTarget != 0 ? m_PreviousTarget : GLenum(GL_TEXTURE_2D));
    }
    ScopedTextureBindingGLES(const ScopedTextureBindingGLES&) = delete;
    ScopedTextureBindingGLES& operator=(const ScopedTextureBindingGLES&) = delete;

private:
    ApiGLES& m_Api;
    GLenum m_Target;
    GLuint m_PreviousName = 0;
    GLenum m_PreviousTarget = GL_TEXTURE_2D;
};
}

GLuint ApiGLES::CreateTexture(GLenum target, GraphicsFormat format, int32_t mipCount, int32_t samples, int32_t width, int32_t height, int32_t depth)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (AllocateTexture(name, target, format, mipCount, samples, width, height, depth) == 0)
    {
        DeleteTexture(name);
        return kNoObjectGLES;
    }
    return name;
}

int32_t ApiGLES::AllocateTexture(GLuint name, GLenum target, GraphicsFormat format, int32_t mipCount, int32_t samples, int32_t width, int32_t height, int32_t depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const FormatDescGLES& desc = m_Translate.GetFormatDesc(format);
    if (desc.internalFormat == 0)
    {
        ErrorStringMsg("OpenGL ES: graphics format %d (%s) has no GL texture form", int(format), GetGraphicsFormatName(format));
        return 0;
    }
    const bool volume = IsVolumeTarget(target);
    if (width <= 0 || height <= 0 || (volume && depth <= 0) || target == 0)
    {
        ErrorStringMsg("OpenGL ES: cannot allocate a %dx%dx%d texture", int(width), int(height), int(depth));
        return 0;
    }
    const bool compressed = IsCompressedGraphicsFormat(format);
    const bool storage = (desc.flags & kFormatDescGLESStorage) != 0;
    if (compressed && volume && !storage)
    {
        // Without immutable storage there is no GL call that makes compressed volumes.
        LogMessageOnce(FormatString("OpenGL ES: cannot allocate compressed %s texture without texture storage", GetGraphicsFormatName(format)), kLogModeError, 0);
        return 0;
    }

    // Levels: none smaller than a block, and never more than the size has.
    const int32_t fullChain = CalculateMipMapCount3D(width, height, target == GL_TEXTURE_3D ? depth : 1);
    const int32_t mips = std::clamp(mipCount, 1, fullChain);
    int32_t levels = 1;
    if (mips >= 2)
    {
        const int32_t t = BlockLevels(format);
        levels = mips < t ? 1 : mips - t + 1;
    }
    // With a mip-level limit GL gets every level asked for, and sampling stops at the last one
    // that holds whole blocks.
    const int32_t storageLevels = caps.gles.hasTextureMaxLevel ? mips : levels;
    const bool multisampled = IsMultisampleTarget(target) && caps.gles.isES31OrCore43;
    const bool external = target == GL_TEXTURE_EXTERNAL_OES;
    // Below ES 3.1 (or without the entry point) a multisample target would get plain texture
    // calls that GL refuses, leaving a texture without storage.
    if (IsMultisampleTarget(target) && !CanStoreMultisampleTargetGLES(*this, target, format))
    {
        ErrorStringMsg("OpenGL ES: cannot allocate a %d-sample texture of target 0x%04X: the context level has no multisampled storage for it", int(samples), unsigned(target));
        return 0;
    }

    ScopedTextureBindingGLES binding(*this, target, name);
    if (caps.gles.hasTextureStorage && glGetTexParameteriv != nullptr)
    {
        GLint immutable = 0;
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable != 0)
            return storageLevels;
    }
    if (!multisampled && !external)
    {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels == 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (caps.gles.isAboveES2)
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        if (caps.hasMipLevelLimit)
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }

    const bool multisampleStorage = caps.gles.isES31OrCore43 && (volume ? glTexStorage3DMultisample != nullptr : glTexStorage2DMultisample != nullptr);
    if (storage && (!multisampled || multisampleStorage))
    {
        if (volume)
        {
            if (multisampled)
                glTexStorage3DMultisample(target, samples, desc.internalFormat, width, height, depth, GL_FALSE);
            else if (glTexStorage3D != nullptr)
                glTexStorage3D(target, storageLevels, desc.internalFormat, width, height, depth);
        }
        else if (multisampled)
            glTexStorage2DMultisample(target, samples, desc.internalFormat, width, height, GL_TRUE);
        else if (glTexStorage2D != nullptr)
            glTexStorage2D(target, storageLevels, desc.internalFormat, width, height);
        return storageLevels;
    }

    // Level 0 only; the unsized forms at level 1.
    const GLenum internalFormat = compressed || caps.gles.level != 1 ? desc.internalFormat : desc.format;
    const int32_t faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int32_t face = 0; face < faces; ++face)
    {
        const GLenum imageTarget = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        if (compressed)
            glCompressedTexImage2D(imageTarget, 0, internalFormat, width, height, 0, 0, nullptr);
        else if (volume)
            glTexImage3D(target, 0, GLint(internalFormat), width, height, depth, 0, desc.format, desc.type, nullptr);
        else if (multisampled)
        {
            if (glTexImage2DMultisample != nullptr)
                glTexImage2DMultisample(target, samples, internalFormat, width, height, GL_TRUE);
        }
        else
            glTexImage2D(imageTarget, 0, GLint(internalFormat), width, height, 0, desc.format, desc.type, nullptr);
    }
    // GL makes no mips of compressed data.
    if (mips > 1 && !external && !compressed && !multisampled)
        glGenerateMipmap(target);
    return levels;
}

void ApiGLES::DeleteTexture(GLuint& name)
{
    if (name == 0 || name == kNoObjectGLES)
        return;
    UnbindTextureFromAllUnits(name);
    if (m_DeviceState != nullptr)
        m_DeviceState->ForgetTexture(name);
    glDeleteTextures(1, &name);
    name = kNoObjectGLES;
}

void ApiGLES::UploadTextureLevel(GLuint name, GLenum target, int32_t face, GraphicsFormat format, int32_t level, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data)
{
    const FormatDescGLES& desc = m_Translate.GetFormatDesc(format);
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    if (desc.internalFormat == 0 || width <= 0 || height <= 0 || level < 0 || (cube && (face < 0 || face > 5)))
    {
        ErrorStringMsg("OpenGL ES: cannot upload level %d (%dx%d) of graphics format %d", int(level), int(width), int(height), int(format));
        return;
    }
    const GLenum imageTarget = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
    const bool compressed = IsCompressedGraphicsFormat(format);
    const bool array = IsArrayTarget(target);
    const bool volume = target == GL_TEXTURE_3D;
    ScopedTextureBindingGLES binding(*this, target, name);
    if ((desc.flags & kFormatDescGLESStorage) != 0)
    {
        if (data == nullptr)
            return;
        if (compressed)
        {
            if (array)
                glCompressedTexSubImage3D(target, level, 0, 0, depth, width, height, 1, desc.internalFormat, imageSize, data);
            else if (volume)
                glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.internalFormat, imageSize, data);
            else
                glCompressedTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.internalFormat, imageSize, data);
        }
        else if (array)
            glTexSubImage3D(target, level, 0, 0, depth, width, height, 1, desc.format, desc.type, data);
        else if (volume)
            glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.format, desc.type, data);
        else
            glTexSubImage2D(imageTarget, level, 0, 0, width, height, desc.format, desc.type, data);
        return;
    }
    const GLenum internalFormat = compressed || GetGraphicsCaps().gles.level != 1 ? desc.internalFormat : desc.format;
    if (compressed)
    {
        if (array)
        {
            if (data != nullptr)
                glCompressedTexSubImage3D(target, level, 0, 0, depth, width, height, 1, desc.internalFormat, imageSize, data);
        }
        else
            glCompressedTexImage2D(imageTarget, level, internalFormat, width, height, 0, imageSize, data);
    }
    else if (array)
    {
        if (data != nullptr)
            glTexSubImage3D(target, level, 0, 0, depth, width, height, 1, desc.format, desc.type, data);
    }
    else if (volume)
        glTexImage3D(target, level, GLint(internalFormat), width, height, depth, 0, desc.format, desc.type, data);
    else
        glTexImage2D(imageTarget, level, GLint(internalFormat), width, height, 0, desc.format, desc.type, data);
}

void ApiGLES::UploadTextureSubImage(GLuint name, GLenum target, GraphicsFormat format, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, int32_t imageSize, const void* data)
{
    const FormatDescGLES& desc = m_Translate.GetFormatDesc(format);
    if (desc.internalFormat == 0 || data == nullptr || width <= 0 || height <= 0 || level < 0)
    {
        ErrorStringMsg("OpenGL ES: cannot update a %dx%d region of graphics format %d", int(width), int(height), int(format));
        return;
    }
    ScopedTextureBindingGLES binding(*this, target, name);
    if (IsCompressedGraphicsFormat(format))
    {
        if (IsVolumeTarget(target))
            glCompressedTexSubImage3D(target, level, x, y, z, width, height, std::max(depth, 1), desc.internalFormat, imageSize, data);
        else
            glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, imageSize, data);
    }
    else if (IsVolumeTarget(target))
        glTexSubImage3D(target, level, x, y, z, width, height, std::max(depth, 1), desc.format, desc.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, desc.format, desc.type, data);
}

void ApiGLES::CopyTextureRegion(GLuint source, GLenum sourceTarget, int32_t sourceLevel, int32_t sourceX, int32_t sourceY, int32_t sourceLayer,
                                GLuint destination, GLenum destinationTarget, int32_t destinationLevel, int32_t destinationX, int32_t destinationY, int32_t destinationLayer,
                                int32_t width, int32_t height, int32_t depth, int32_t mipCount)
{
    if (GetGraphicsCaps().copyTextureSupport == 0 || glCopyImageSubData == nullptr || width <= 0 || height <= 0)
        return;
    const bool volume = sourceTarget == GL_TEXTURE_3D;
    // Cube faces copy as layers of their cube map.
    sourceTarget = BindingTarget(sourceTarget);
    destinationTarget = BindingTarget(destinationTarget);
    const int32_t layers = volume ? 1 : std::max(depth, 1);
    for (int32_t mip = 0; mip < std::max(mipCount, 1); ++mip)
    {
        const int32_t w = std::max(width >> mip, 1);
        const int32_t h = std::max(height >> mip, 1);
        if (volume)
        {
            glCopyImageSubData(source, sourceTarget, sourceLevel + mip, sourceX, sourceY, sourceLayer, destination, destinationTarget, destinationLevel + mip,
                               destinationX, destinationY, destinationLayer, w, h, std::max(depth >> mip, 1));
            continue;
        }
        for (int32_t layer = 0; layer < layers; ++layer)
            glCopyImageSubData(source, sourceTarget, sourceLevel + mip, sourceX, sourceY, sourceLayer + layer, destination, destinationTarget, destinationLevel + mip,
                               destinationX, destinationY, destinationLayer + layer, w, h, 1);
    }
}

void ApiGLES::GenerateMipmaps(GLuint name, GLenum target)
{
    if (target == GL_TEXTURE_EXTERNAL_OES)
        return;
    ScopedTextureBindingGLES binding(*this, target, name);
    glGenerateMipmap(target);
}

bool ApiGLES::CreateSparseTexture(GLuint name, GLenum target, int32_t levels, GraphicsFormat format, int32_t width, int32_t height, int32_t& tileWidth, int32_t& tileHeight, int32_t& sparseLevels)
{
    const FormatDescGLES& desc = m_Translate.GetFormatDesc(format);
    tileWidth = tileHeight = 0;
    sparseLevels = 0;
    if (desc.internalFormat == 0 || glGetInternalformativ == nullptr || width <= 0 || height <= 0)
        return false;
    GLint pageWidth = 0, pageHeight = 0;
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1, &pageWidth);
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1, &pageHeight);
    // A page side of all ones fits every size; 0 (no sparse form of the format) fits none.
    const auto fits = [](int32_t size, GLint page) { return page == -1 || (page > 0 && size % page == 0); };
    tileWidth = pageWidth;
    tileHeight = pageHeight;
    if (!fits(width, pageWidth) || !fits(height, pageHeight))
    {
        ErrorStringMsg("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i",
                       int(pageWidth), int(pageHeight), int(width), int(height));
        return false;
    }
    levels = std::clamp(levels, 1, CalculateMipMapCount3D(width, height, 1));
    ScopedTextureBindingGLES binding(*this, target, name);
    glTexParameteri(target, GL_TEXTURE_SPARSE_EXT, 1);
    glTexStorage2D(target, levels, desc.internalFormat, width, height);
    GLint tail = levels;
    glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_EXT, &tail);
    sparseLevels = std::clamp<int32_t>(tail, 0, levels);
    if (sparseLevels < levels && glTexPageCommitmentARB != nullptr)
        glTexPageCommitmentARB(target, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1), std::max(height >> sparseLevels, 1), 1, GL_TRUE);
    return true;
}

void ApiGLES::CommitSparsePage(GLuint name, GLenum target, int32_t level, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth, bool commit)
{
    if (glTexPageCommitmentARB == nullptr)
        return;
    ScopedTextureBindingGLES binding(*this, target, name);
    glTexPageCommitmentARB(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

void ApiGLES::SetTextureBuffer(GLuint name, GraphicsFormat format, GLuint buffer)
{
    const FormatDescGLES& desc = m_Translate.GetFormatDesc(format);
    if (glTexBuffer == nullptr || desc.internalFormat == 0)
        return;
    ScopedTextureBindingGLES binding(*this, GL_TEXTURE_BUFFER, name);
    glTexBuffer(GL_TEXTURE_BUFFER, desc.internalFormat, buffer);
}

void ApiGLES::SetTextureParameters(GLenum target, const GfxTextureParams& sampler, int32_t decodeSRGB)
{
    if (IsMultisampleTarget(target))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool external = target == GL_TEXTURE_EXTERNAL_OES;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, WrapModeGLES(sampler.wrapU, external, caps));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, WrapModeGLES(sampler.wrapV, external, caps));
    // External images have no third axis.
    if (caps.has3DTextures && !external)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, WrapModeGLES(sampler.wrapW, external, caps));
    const uint32_t filter = uint32_t(sampler.filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(TranslateFixedGLES(kMagFilterGLES, filter, GL_LINEAR)));
    GLenum minFilter = TranslateFixedGLES(kMinFilterGLES, filter, GL_LINEAR);
    if (external)
        minFilter = TranslateFixedGLES(kMinFilterExternalGLES, filter, GL_LINEAR);
    else if (sampler.hasMips)
        minFilter = TranslateFixedGLES(kMinFilterMipmapGLES, filter, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    if (sampler.anisotropy >= 1 && caps.hasAnisoFilter)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min<uint32_t>(caps.maxAnisotropy, uint32_t(sampler.anisotropy))));
    // Only desktop GL biases the level of detail per texture.
    if (caps.isDesktopLevel)
        glTexParameterf(target, kGLTextureLodBias, sampler.mipBias);
    if (caps.hasShadowSamplers)
    {
        if (sampler.samplerUsage == 1)
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (sampler.samplerUsage == 0)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    if (caps.gles.hasSRGBDecode)
        glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GLint(TranslateFixedGLES(kSRGBDecodeGLES, decodeSRGB == 1 ? 1u : 0u, GL_DECODE_EXT)));
}

void ApiGLES::SetTextureSwizzle(GLenum target, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
{
    const uint32_t channels[4] = {red, green, blue, alpha};
    const GLenum identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    for (int i = 0; i < 4; ++i)
        glTexParameteri(target, kGLTextureSwizzle[i], GLint(TranslateFixedGLES(kSwizzleGLES, channels[i], identity[i])));
}

GLuint ApiGLES::CreateSampler(GLenum target, int32_t filter, int32_t wrapU, int32_t wrapV, int32_t wrapW, int32_t anisotropy, bool decodeSRGB)
{
    if (glGenSamplers == nullptr || glSamplerParameteri == nullptr)
        return kNoObjectGLES;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool external = target == GL_TEXTURE_EXTERNAL_OES;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, WrapModeGLES(wrapU, external, caps));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, WrapModeGLES(wrapV, external, caps));
    if (caps.has3DTextures)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, WrapModeGLES(wrapW, external, caps));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(TranslateFixedGLES(kMagFilterGLES, uint32_t(filter), GL_LINEAR)));
    // Sampler objects never filter between mips.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(TranslateFixedGLES(external ? kMinFilterExternalGLES : kMinFilterGLES, uint32_t(filter), GL_LINEAR)));
    // The table has no float form of the sampler parameter call; GL converts the integer.
    if (anisotropy > 0 && caps.hasAnisoFilter)
        glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, GLint(std::min<uint32_t>(caps.maxAnisotropy, uint32_t(anisotropy))));
    if (caps.gles.hasSRGBDecode && !decodeSRGB)
        glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    return sampler;
}

void ApiGLES::DeleteSampler(GLuint& sampler)
{
    if (sampler != 0 && sampler != kNoObjectGLES && glDeleteSamplers != nullptr)
        glDeleteSamplers(1, &sampler);
    sampler = kNoObjectGLES;
}

GLenum ApiGLES::GetTextureTarget(int32_t dimension, GLuint name)
{
    const int32_t targets = m_Translate.GetTargetCount(dimension);
    if (targets == 0)
        return 0;
    TextureTargetProbe& probe = m_TextureTargetProbes[dimension];
    if (probe == kProbeUntried)
    {
        probe = kProbePrimary;
        if (targets > 1)
        {
            // One test texture per target, each fixed to its target by a first bind.
            GLuint tests[TranslateGLES::kMaxExtraTargets + 1] = {};
            for (int32_t i = 0; i < targets; ++i)
            {
                const GLenum target = m_Translate.GetTarget(dimension, i);
                glGenTextures(1, &tests[i]);
                // A bind alone fixes the target where no storage can be made for it.
                if (target == GL_TEXTURE_EXTERNAL_OES || (IsMultisampleTarget(target) && !CanStoreMultisampleTargetGLES(*this, target, kFormatRGB8_UNorm)))
                {
                    ScopedTextureBindingGLES binding(*this, target, tests[i]);
                    continue;
                }
                AllocateTexture(tests[i], target, kFormatRGB8_UNorm, 1, 1, 1, 1, 1);
            }
            const GraphicsCaps& caps = GetGraphicsCaps();
            TextureTargetProbe candidates[3];
            int32_t candidateCount = 0;
            if (caps.gles.hasDirectStateAccess && glGetTextureParameteriv != nullptr)
                candidates[candidateCount++] = kProbeQuery;
            candidates[candidateCount++] = kProbeBind;
            if (dimension == kTexDim2D || dimension == kTexDim3D)
                candidates[candidateCount++] = kProbeFramebuffer;
            for (int32_t c = 0; c < candidateCount; ++c)
            {
                bool allNamed = true;
                for (int32_t i = 0; i < targets && allNamed; ++i)
                    allNamed = ProbeTextureTarget(candidates[c], dimension, tests[i]) == m_Translate.GetTarget(dimension, i);
                if (allNamed)
                {
                    probe = candidates[c];
                    break;
                }
            }
            for (int32_t i = 0; i < targets; ++i)
                DeleteTexture(tests[i]);
        }
    }
    return ProbeTextureTarget(probe, dimension, name);
}

GLenum ApiGLES::ProbeTextureTarget(TextureTargetProbe probe, int32_t dimension, GLuint name)
{
    const GLenum primary = m_Translate.GetTarget(dimension, 0);
    switch (probe)
    {
        case kProbeQuery:
        {
            GLint target = 0;
            glGetTextureParameteriv(name, kGLTextureTarget, &target);
            return m_Translate.GetTextureDimension(GLenum(target)) == dimension ? GLenum(target) : primary;
        }
        case kProbeBind:
        {
            for (int i = 0; i < kMaxDrainedErrors && glGetError() != GL_NO_ERROR; ++i)
            {
            }
            if (m_ActiveUnit < 0)
                ActivateTextureUnit(0);
            const TextureUnitBindingGLES previous = m_Textures[m_ActiveUnit];
            GLenum found = 0;
            for (int32_t i = 0; i < m_Translate.GetTargetCount(dimension) && found == 0; ++i)
            {
                const GLenum target = m_Translate.GetTarget(dimension, i);
                glBindTexture(target, name);
                if (glGetError() == GL_NO_ERROR)
                    found = target;
            }
            // The unit holds what it held: the found target empty again unless it was the unit's.
            if (found != 0 && found != previous.target)
                glBindTexture(found, 0);
            glBindTexture(previous.target, previous.name);
            return found != 0 ? found : primary;
        }
        case kProbeFramebuffer: return ProbeTextureTargetByFramebuffer(dimension, name);
        case kProbeUntried:
        case kProbePrimary: break;
    }
    return primary;
}

GLenum ApiGLES::ProbeTextureTargetByFramebuffer(int32_t dimension, GLuint name)
{
    const GLenum primary = m_Translate.GetTarget(dimension, 0);
    const uint64_t context = reinterpret_cast<uintptr_t>(GetCurrentGLESContextHandle());
    if (m_ScratchFramebuffer.name == kNoObjectGLES || m_ScratchFramebuffer.context != context)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        m_ScratchFramebuffer.name = framebuffer;
        m_ScratchFramebuffer.context = context;
    }
    const GLenum readTarget = m_Translate.GetFramebufferTarget(1);
    GLint previous = 0;
    glGetIntegerv(readTarget == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(readTarget, m_ScratchFramebuffer.name);
    GLenum found = 0;
    for (int32_t i = 0; i < m_Translate.GetTargetCount(dimension) && found == 0; ++i)
    {
        const GLenum target = m_Translate.GetTarget(dimension, i);
        if (dimension == kTexDim3D)
            glFramebufferTextureLayer(readTarget, GL_COLOR_ATTACHMENT0, name, 0, 0);
        else
            glFramebufferTexture2D(readTarget, GL_COLOR_ATTACHMENT0, target, name, 0);
        if (glCheckFramebufferStatus(readTarget) == GL_FRAMEBUFFER_COMPLETE)
            found = target;
        if (dimension == kTexDim3D)
            glFramebufferTextureLayer(readTarget, GL_COLOR_ATTACHMENT0, 0, 0, 0);
        else
            glFramebufferTexture2D(readTarget, GL_COLOR_ATTACHMENT0, target, 0, 0);
    }
    glBindFramebuffer(readTarget, GLuint(previous));
    return found != 0 ? found : primary;
}
