// The dynamic VBO on the OpenGL ES device over Mesa, against the plain GL call sequence, in the
// same run:
//   BM_DynamicVBOSpriteChunks / BM_RawSubDataSprites: 1,000 sprite-sized chunks (4 vertices of 12
//     bytes, 6 indices) a frame, each requested, written, committed and drawn through the device,
//     against the same geometry written with glBufferSubData into one vertex and one index buffer
//     and drawn with 1,000 glDrawElements.
//   BM_M1Frame / BM_RawM1Quads: the first sprite frame: a camera's frame of two sprite renderers
//     (a 2 x 2 texture and a half-transparent white texel over it, the default sprite shader)
//     through culling, the forward loop and the sprite draws, against the plain GL sequence
//     drawing the same two textured quads with the same program and blend.
#include <benchmark/benchmark.h>
#include <GLES3/gl3.h>
#include <cstring>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESCallRecorder.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
constexpr int kSprites = 1000;
constexpr int kFrameSide = 64;
glestest::SurfacelessContext* s_Context = nullptr;

const char* const kSpriteProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(1.0, 0.0, 1.0, 1.0); }\n"
    "#endif\n";

// Sprite i: a small quad somewhere on the target.
void WriteSprite(int i, float* vertices, uint16_t* indices)
{
    const float x = float(i % 32) / 16.0f - 1.0f;
    const float y = float(i / 32 % 32) / 16.0f - 1.0f;
    const float corners[4][3] = {{x, y, 0}, {x + 0.05f, y, 0}, {x + 0.05f, y + 0.05f, 0}, {x, y + 0.05f, 0}};
    std::memcpy(vertices, corners, sizeof(corners));
    const uint16_t six[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indices, six, sizeof(six));
}

// The device over a small target with the sprite program bound.
struct SpriteBench
{
    SpriteBench()
        : scope(*s_Context), device(*scope.Device())
    {
        SetRealGfxDevice(&device);
        framebuffer = glestest::MakeColorDepthFramebuffer(kFrameSide, kFrameSide, renderbuffers);
        GetCurrentGLESContextState()->activeFramebuffer = framebuffer;
        device.InvalidateState();
        device.SetViewport(RectInt(0, 0, kFrameSide, kFrameSide));
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(raster));
        program = CreateGpuProgram(4, reinterpret_cast<const uint8_t*>(kSpriteProgram), std::strlen(kSpriteProgram), &output);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        declaration = device.GetVertexDeclaration(&channels);
    }
    ~SpriteBench()
    {
        gGL->glFinish();
        ShutdownSharedGeometryBuffers(device);
        device.DestroyGpuProgram(program);
        GetCurrentGLESContextState()->activeFramebuffer = 0;
        device.InvalidateState();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
        SetRealGfxDevice(nullptr);
    }
    GLuint GLProgram() const { return static_cast<GlslGpuProgramGLES*>(program)->GetCurrentVariant()->program; }

    glestest::DeviceScope scope;
    GfxDeviceGLES& device;
    GLuint renderbuffers[2] = {};
    GLuint framebuffer = 0;
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    VertexDeclaration* declaration = nullptr;
};

void BM_DynamicVBOSpriteChunks(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    SpriteBench bench;
    ShaderPropertySheet sheet;
    dynamic_array<uint8_t> values(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValues(*bench.output.parameters, sheet, values);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* stageValues[kShaderTypeCount] = {};
    programs[kShaderVertex] = bench.program;
    parameters[kShaderVertex] = bench.output.parameters;
    stageValues[kShaderVertex] = values.data();
    bench.device.SetShadersThreadable(programs, parameters, stageValues);
    DynamicVBO& vbo = *GetDynamicVBO(bench.device);
    for (auto _ : state)
    {
        // One frame: the device's buffers drawn in it come back once the GPU finished it.
        bench.device.BeginFrame();
        for (int i = 0; i < kSprites; ++i)
        {
            DynamicVBOChunk chunk;
            if (!vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, chunk))
            {
                state.SkipWithError("no chunk");
                return;
            }
            WriteSprite(i, static_cast<float*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices));
            vbo.ReleaseChunk(4, 6);
            vbo.DrawChunk(bench.declaration);
        }
        gGL->glFinish();
        bench.device.EndFrame();
        EndOfFrameGfxDeviceCleanup(bench.device);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DynamicVBOSpriteChunks)->Unit(benchmark::kMicrosecond);

void BM_RawSubDataSprites(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    SpriteBench bench;
    const GLuint program = bench.GLProgram();
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindFramebuffer(GL_FRAMEBUFFER, bench.framebuffer);
    glUseProgram(program);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, 1 << 20, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 128 << 10, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    float vertices[12];
    uint16_t indices[6];
    for (auto _ : state)
    {
        for (int i = 0; i < kSprites; ++i)
        {
            WriteSprite(i, vertices, indices);
            glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof(indices), indices);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    bench.device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_RawSubDataSprites)->Unit(benchmark::kMicrosecond);

// ---- the first sprite frame ----

constexpr int kM1Side = 64;
const ColorRGBA32 kM1Texels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 255, 0, 255)};

// The device over a 64 x 64 target that is its back buffer, and the frame's scene: an
// orthographic camera of size 1 at (0, 0, -10); sprite A (2 x 2 texels at two a unit) at the
// origin and B (one white texel, colour alpha 0.5, order 1) at (0.25, 0.25), both with the
// default sprite material.
struct M1FrameBench
{
    M1FrameBench()
        : scope(*s_Context), device(*scope.Device())
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        framebuffer = glestest::MakeColorDepthFramebuffer(kM1Side, kM1Side, renderbuffers);
        GetCurrentGLESContextState()->backBufferFramebuffer = framebuffer;
        GetCurrentGLESContextState()->activeFramebuffer = framebuffer;
        device.InvalidateState();
        glestest::InstallTargetAsBackBuffer(device, framebuffer, renderbuffers, kM1Side, surfaces);
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        SetScreenSize(kM1Side, kM1Side);
        device.BeginFrame();
        Shader* shader = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
        *shader->GetParsedForm() = passapplytest::SpritesDefault(passapplytest::ReadShaderText("Sprites-Default.glsl"));
        shader->ParseAndBuild();
        shader->PostParse();
        material = Keep(Material::CreateMaterial(shader, 0));
        const ColorRGBA32 white(255, 255, 255, 255);
        textureA = MakeTexture(2, kM1Texels);
        textureB = MakeTexture(1, &white);
        AddRenderer("A", MakeSprite(textureA, 2), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0);
        AddRenderer("B", MakeSprite(textureB, 1), Vector3f(0.25f, 0.25f, 0), ColorRGBAf(1, 1, 1, 0.5f), 1);
        Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -10)).QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        device.EndFrame();
    }
    ~M1FrameBench()
    {
        glFinish();
        for (GameObject* gameObject : gameObjects)
            DestroyObjectHighLevel(gameObject);
        for (Object* object : objects)
            DestroySingleObject(object);
        SetScreenSize(0, 0);
        glestest::RemoveTargetBackBuffer(device, surfaces);
        GetCurrentGLESContextState()->backBufferFramebuffer = 0;
        GetCurrentGLESContextState()->activeFramebuffer = 0;
        device.InvalidateState();
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    template<class T>
    T* Keep(T* object)
    {
        objects.push_back(object);
        return object;
    }
    GameObject& Make(const char* name, const char* component, const Vector3f& position)
    {
        const char* const components[] = {"Transform", component, nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        gameObjects.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject;
    }
    Texture2D* MakeTexture(int32_t side, const ColorRGBA32* texels) { return Keep(spritetest::MakePointTexture(side, texels)); }
    Sprite* MakeSprite(Texture2D* texture, int32_t side) { return Keep(spritetest::MakeBuilderLaidOutSprite(texture, side)); }
    void AddRenderer(const char* name, Sprite* sprite, const Vector3f& position, const ColorRGBAf& color, int16_t order)
    {
        SpriteRenderer& renderer = *Make(name, "SpriteRenderer", position).QueryComponent<SpriteRenderer>();
        renderer.SetSprite(sprite);
        renderer.SetColor(color);
        renderer.SetSortingOrder(order);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
    }

    glestest::DeviceScope scope;
    GfxDeviceGLES& device;
    GLuint renderbuffers[2] = {};
    GLuint framebuffer = 0;
    RenderSurfaceBase* surfaces[2] = {};
    Material* material = nullptr;
    Texture2D* textureA = nullptr;
    Texture2D* textureB = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<Object*> objects;
};

void BM_M1Frame(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    M1FrameBench bench;
    uint32_t draws = 0;
    for (auto _ : state)
    {
        bench.device.BeginFrame();
        const uint32_t before = bench.device.GetFrameStats().counters.drawCalls;
        GetRenderManager().RenderCameras(0);
        draws = bench.device.GetFrameStats().counters.drawCalls - before;
        gGL->glFinish();
        bench.device.EndFrame();
        EndOfFrameGfxDeviceCleanup(bench.device);
    }
    if (draws != 2)
        state.SkipWithError(("the frame did not draw both sprites: " + std::to_string(draws) + " draws").c_str());
}
BENCHMARK(BM_M1Frame)->Unit(benchmark::kMicrosecond);

const char* const kM1QuadProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform mat4 world;\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 uv;\n"
    "void main() { gl_Position = world * in_POSITION0; uv = in_TEXCOORD0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 tint;\n"
    "in vec2 uv;\n"
    "out vec4 result;\n"
    "void main() { vec4 c = texture(_MainTex, uv) * tint; result = vec4(c.rgb * c.a, c.a); }\n"
    "#endif\n";

void BM_RawM1Quads(benchmark::State& state)
{
    if (s_Context == nullptr)
    {
        state.SkipWithError("no OpenGL ES through EGL here");
        return;
    }
    M1FrameBench bench;
    CreateGpuProgramOutput output;
    GpuProgram* program = CreateGpuProgram(4, reinterpret_cast<const uint8_t*>(kM1QuadProgram), std::strlen(kM1QuadProgram), &output);
    if (program == nullptr)
    {
        state.SkipWithError("no GLSL program");
        return;
    }
    const GLuint glProgram = static_cast<GlslGpuProgramGLES*>(program)->GetCurrentVariant()->program;
    // Clip-space quads: A over [-0.5, 0.5], B over [0, 0.5] (32 pixels a unit on 64 pixels).
    const float quad[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const float worlds[2][16] = {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0.25f, 0.25f, 0, 1}};
    const float tints[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 128.0f / 255.0f}};
    const GLuint textures[2] = {GLuint(reinterpret_cast<uintptr_t>(bench.device.GetNativeTexturePointer(bench.textureA->GetTextureID()))),
        GLuint(reinterpret_cast<uintptr_t>(bench.device.GetNativeTexturePointer(bench.textureB->GetTextureID())))};
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(glProgram, "in_POSITION0");
    const GLint uv = glGetAttribLocation(glProgram, "in_TEXCOORD0");
    glEnableVertexAttribArray(GLuint(position));
    glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(GLuint(uv));
    glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    const GLint world = glGetUniformLocation(glProgram, "world");
    const GLint tint = glGetUniformLocation(glProgram, "tint");
    glBindFramebuffer(GL_FRAMEBUFFER, bench.framebuffer);
    glViewport(0, 0, kM1Side, kM1Side);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (auto _ : state)
    {
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(glProgram);
        for (int i = 0; i < 2; ++i)
        {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glUniformMatrix4fv(world, 1, GL_FALSE, worlds[i]);
            glUniform4fv(tint, 1, tints[i]);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(2, buffers);
    glDisable(GL_BLEND);
    bench.device.InvalidateState();
    bench.device.DestroyGpuProgram(program);
}
BENCHMARK(BM_RawM1Quads)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(spritetest::kSpriteRendererTestModules);
    Camera::InitializeClass();
    {
        glestest::SurfacelessContext context;
        s_Context = context.Available() ? &context : nullptr;
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_DynamicVBOSpriteChunks", "BM_RawSubDataSprites");
            reporter.PrintRatio("BM_M1Frame", "BM_RawM1Quads");
        });
        s_Context = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
