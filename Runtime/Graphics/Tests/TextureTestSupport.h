// What the texture tests share: one module set-up for the binary, a texture class whose size,
// mips and reloadable data the test sets and which notes its unloads and uploads, the recorder
// device as the main-thread device, a scope that puts the device capabilities and the
// engine-wide texture switches back, and a fixture on the real OpenGL ES 3 device.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture.h"

class Texture2D;
class RenderTexture;
struct RenderTextureDesc;

namespace texturetest
{
// A renderer for the texture streaming tests, whose mesh and world bounds the test sets.
// Registered with the texture set-up, before any suite makes objects: a class registered later
// numbers the types again, and objects made before would keep their old type index.
class StreamingTestRenderer : public Renderer
{
    REGISTER_CLASS(StreamingTestRenderer, Renderer);

public:
    StreamingTestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(label, mode, kRendererMesh) {}
    Mesh* GetTextureStreamingMesh() const override { return m_StreamingMesh; }
    void SetStreamingMesh(Mesh* mesh) { m_StreamingMesh = mesh; }
    void SetWorldBounds(const AABB& bounds) { m_RendererData.worldAABB = bounds; }

private:
    Mesh* m_StreamingMesh = nullptr;
};

class TestTexture : public Texture
{
    REGISTER_CLASS(TestTexture, Texture);

public:
    TestTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

    int32_t GetDataWidth() const override { return width; }
    int32_t GetDataHeight() const override { return height; }
    TextureDimension GetDimension() const override { return dimension; }
    bool HasReloadableData() const override { return reloadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;
    void SetMips(int32_t count) { SetMipCount(count); }
    void SetTexel(float x, float y) { SetTexelSize(x, y); }
    void SetStreamPath(const char* path) { GetStreamData().path.assign(path); }

    int32_t width = 4;
    int32_t height = 4;
    TextureDimension dimension = kTexDim2D;
    bool reloadable = true;
};

// "unload <name>[ force]", "upload <name>" in call order.
std::vector<std::string>& TextureCalls();

// Registers the graphics module with TestTexture; once per binary.
void SetUpTextureTestModules();
// A test texture with the name, registered under a run-time instance ID.
TestTexture* NewTestTexture(const char* name);

// The recorder as the main-thread device; the capabilities, master limit and anisotropy mode
// and limits are restored when the scope ends.
class TextureDeviceScope
{
public:
    TextureDeviceScope();
    ~TextureDeviceScope();

    GfxDeviceRecorder device;
    GraphicsCaps& caps;

private:
    GraphicsCaps m_SavedCaps;
};

// Render-texture tests: the class's start-up step and the surface-owner map while the test runs;
// the render textures made through NewRenderTexture are destroyed at its end.
class RenderTextureTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpTextureTestModules(); }
    void SetUp() override;
    void TearDown() override;
    // A reset render texture with the descriptor.
    RenderTexture* NewRenderTexture(const RenderTextureDesc& desc);

    std::vector<RenderTexture*> m_Textures;
};

// The real OpenGL ES 3 device (the GLES tests' fixture) as the main-thread device while the
// test runs, the capabilities restored afterwards; m_Device stays null where the fixture skipped.
class GLESDeviceTest : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The RGBA bytes of one level of the GL texture (a 2D texture, or the face target of a
    // cubemap), attached to a framebuffer and read back; empty when the framebuffer is not
    // complete.
    static std::vector<uint8_t> ReadLevel(uint32_t glTexture, int32_t level, int32_t width, int32_t height, uint32_t attachTarget = 0x0DE1 /* GL_TEXTURE_2D */);
    // The same for one layer of a level of a layered GL texture (a volume's depth slice).
    static std::vector<uint8_t> ReadLayer(uint32_t glTexture, int32_t level, int32_t layer, int32_t width, int32_t height);

    GfxDevice* m_Device = nullptr;

private:
    // The device fills the capabilities in: the tests after this one see them as they were.
    GraphicsCaps m_SavedCaps;
    bool m_OwnsSurfaceMap = false;
};

// The device with one texture ID of the test's own, made in SetUp and deleted in TearDown.
class GLESTextureTest : public GLESDeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The GL name of the test's texture (0 before its first upload).
    uint32_t GLName() const;

    TextureID m_Texture = 0;
};

// Texture2Ds made at run time for one test, destroyed when it ends.
class TestTexture2Ds
{
public:
    TestTexture2Ds() = default;
    TestTexture2Ds(const TestTexture2Ds&) = delete;
    TestTexture2Ds& operator=(const TestTexture2Ds&) = delete;
    ~TestTexture2Ds();

    // Made as native code makes textures, named.
    Texture2D* Make(const char* name = "T");
    // Destroyed by the test itself.
    void Forget(Texture2D* texture);

private:
    std::vector<Texture2D*> m_Textures;
};

// The lines of the calls of that operation.
std::vector<std::string> LinesOf(const GfxDeviceRecorder& device, const char* operation);
} // namespace texturetest
