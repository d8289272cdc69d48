#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include <GLES3/gl3.h>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/KestuAppController.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Testing/TestModules.h"

namespace texturetest
{
IMPLEMENT_REGISTER_CLASS(TestTexture, 991531);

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
    .classes = {DeclareClass<TestTexture>("TestTexture")},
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

void GLESDeviceTest::SetUp()
{
    if (!kits::opengles::IsAvailable())
    {
        if (kits::opengles::IsRequired())
            FAIL() << "no OpenGL ES through EGL here (KESTU_REQUIRE_GLES=1)";
        GTEST_SKIP() << "no OpenGL ES through EGL here";
    }
    const int32_t api = apiOpenGLES3;
    ASSERT_EQ(api, SelectRenderingAPIFrom(&api, 1));
    m_Device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, m_Device);
    SetGfxDevice(m_Device);
}

void GLESDeviceTest::TearDown()
{
    if (m_Device == nullptr)
        return;
    SetGfxDevice(nullptr);
    KESTU_DELETE(m_Device, MemLabelIdentifier::GfxDevice);
    m_Device = nullptr;
    ResetRenderingAPI();
}

std::vector<uint8_t> GLESDeviceTest::ReadLevel(uint32_t glTexture, int32_t level, int32_t width, int32_t height)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture, level);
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
