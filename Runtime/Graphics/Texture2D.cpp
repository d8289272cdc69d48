#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(Texture2D, 28);

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_TextureDimension(kTexDimNone)
    , m_Width(0)
    , m_Height(0)
    , m_TextureFormat(-1)
    , m_ImageCount(0)
    , m_GLWidth(0)
    , m_GLHeight(0)
    , m_TextureFlags(0)
    , m_IsReadable(true)
{
}

Texture2D::~Texture2D()
{
}

void Texture2D::UnloadFromGfxDevice(bool)
{
    if (!IsUploaded())
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(GetTextureID());
    SetUploaded(false);
}

void Texture2D::UploadToGfxDevice()
{
}

bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags, int32_t imageCount, int32_t mipCount)
{
    if (width <= 0 || height <= 0 || width > kMaxSize || height > kMaxSize)
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Invalid texture format (%d) for Texture2D", int(format));
        return false;
    }
    const int32_t fullChain = CalculateMipMapCount3D(width, height, 1);
    if (mipCount == -1)
        mipCount = (flags & kMipmapsRequested) != 0 ? fullChain : 1;
    m_TextureFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_ImageCount = imageCount;
    m_GLWidth = width;
    m_GLHeight = height;
    SetMipCount(mipCount >= 1 && mipCount <= fullChain ? mipCount : 1);
    SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
    return true;
}

Texture2D* CreateTexture2DFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(Texture2D) > 8 ? alignof(Texture2D) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(Texture2D), kAlignment);
    Texture2D* texture = new (memory) Texture2D(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(loadMode);
    return texture;
}
