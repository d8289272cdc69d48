#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include <GLES3/gl3.h>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/KestuAppController.h"
#include "Kits/OpenGLES/EAGL.h"
#include <algorithm>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TestModules.h"

namespace texturetest
{
IMPLEMENT_REGISTER_CLASS(TestTexture, 991531);
IMPLEMENT_REGISTER_CLASS(StreamingTestRenderer, 990996);

void TestTexture::UnloadFromGfxDevice(bool forceUnloadAll)
{
    TextureCalls().push_back(std::string("unload ") + GetName() + (forceUnloadAll ? " force" : ""));
}

void TestTexture::UploadToGfxDevice()
{
    TextureCalls().push_back(std::string("upload ") + GetName());
}

std::vector<std::string>& TextureCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

namespace
{
const TestModules kTextureTestModules = {
    .modules = {"Graphics", "Misc"},
    .classes = {DeclareClass<TestTexture>("TestTexture"), DeclareClass<StreamingTestRenderer>("StreamingTestRenderer")},
};
} // namespace

void SetUpTextureTestModules()
{
    SetUpTestModules(kTextureTestModules);
    // What the engine's start-up runs for the class.
    Texture::InitializeClass();
}

TestTexture* NewTestTexture(const char* name)
{
    TestTexture* texture = ProduceObject<TestTexture>(MemLabelIdentifier::Texture);
    texture->Reset();
    texture->SetName(name);
    return texture;
}

TextureDeviceScope::TextureDeviceScope() : caps(GetGraphicsCaps()), m_SavedCaps(GetGraphicsCaps())
{
    // Tests of the real device earlier in the run leave its capabilities behind: start from
    // the defaults every case here is written against.
    caps = GraphicsCaps();
    SetRecorderRenderTargetCaps(caps);
    SetGfxDevice(&device);
    TextureCalls().clear();
}

TextureDeviceScope::~TextureDeviceScope()
{
    SetGfxDevice(nullptr);
    caps = m_SavedCaps;
    Texture::SetMasterTextureLimit(0, false);
    SetAnisotropicFilteringMode(Texture::kAnisoEnable, true);
}

void RenderTextureTest::SetUp()
{
    RenderTexture::InitializeClass();
    RenderSurfaceTextureMap::Create();
}

void RenderTextureTest::TearDown()
{
    for (RenderTexture* texture : m_Textures)
        DestroySingleObject(texture);
    m_Textures.clear();
    RenderSurfaceTextureMap::Destroy();
    RenderTexture::CleanupClass();
}

RenderTexture* RenderTextureTest::NewRenderTexture(const RenderTextureDesc& desc)
{
    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    texture->Reset();
    texture->SetRenderTextureDesc(desc);
    m_Textures.push_back(texture);
    return texture;
}

void GLESDeviceTest::SetUp()
{
    m_SavedCaps = GetGraphicsCaps();
    glestest::GLESDeviceTest::SetUp();
    if (HasDevice())
        m_Device = &Device();
    // What the engine's device start-up makes: render textures' owners are found through it.
    m_OwnsSurfaceMap = !RenderSurfaceTextureMap::Exists();
    RenderSurfaceTextureMap::Create();
}

void GLESDeviceTest::TearDown()
{
    m_Device = nullptr;
    if (m_OwnsSurfaceMap)
        RenderSurfaceTextureMap::Destroy();
    glestest::GLESDeviceTest::TearDown();
    GetGraphicsCaps() = m_SavedCaps;
}

void GLESTextureTest::SetUp()
{
    GLESDeviceTest::SetUp();
    if (m_Device != nullptr)
        m_Texture = m_Device->CreateTextureID();
}

void GLESTextureTest::TearDown()
{
    if (m_Device != nullptr)
    {
        m_Device->DeleteTexture(m_Texture);
        m_Device->FreeTextureID(m_Texture);
        m_Device->InvalidateState();
    }
    GLESDeviceTest::TearDown();
}

uint32_t GLESTextureTest::GLName() const
{
    const TextureRecordGLES* entry = GetGLTextureRecord(m_Texture);
    return entry != nullptr ? entry->name : 0;
}

namespace
{
// The bound framebuffer's colour attachment read back, then the framebuffer deleted.
std::vector<uint8_t> ReadAttachmentAndRelease(GLuint framebuffer, int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    else
        pixels.clear();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}
} // namespace

std::vector<uint8_t> GLESDeviceTest::ReadLevel(uint32_t glTexture, int32_t level, int32_t width, int32_t height, uint32_t attachTarget)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachTarget, glTexture, level);
    return ReadAttachmentAndRelease(framebuffer, width, height);
}

std::vector<uint8_t> GLESDeviceTest::ReadLayer(uint32_t glTexture, int32_t level, int32_t layer, int32_t width, int32_t height)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, glTexture, level, layer);
    return ReadAttachmentAndRelease(framebuffer, width, height);
}

TestTexture2Ds::~TestTexture2Ds()
{
    for (Texture2D* texture : m_Textures)
        DestroySingleObject(texture);
}

Texture2D* TestTexture2Ds::Make(const char* name)
{
    Texture2D* texture = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    texture->SetName(name);
    m_Textures.push_back(texture);
    return texture;
}

void TestTexture2Ds::Forget(Texture2D* texture)
{
    m_Textures.erase(std::remove(m_Textures.begin(), m_Textures.end(), texture), m_Textures.end());
}

std::vector<std::string> LinesOf(const GfxDeviceRecorder& device, const char* operation)
{
    std::vector<std::string> lines;
    const std::string prefix = std::string(operation) + "(";
    for (const std::string& line : device.GetLines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}
} // namespace texturetest
