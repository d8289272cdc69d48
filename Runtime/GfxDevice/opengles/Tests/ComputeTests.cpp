// Compute on the real OpenGL ES device (Mesa's llvmpipe, the device made at level 3 = OpenGL
// ES 3.1): GLSL compute programs made, reflected and dispatched through the device's compute
// operations, their buffers and images read back against values the tests work out; the memory
// barriers the device issues around them; the loose-uniform setters.
#include <gtest/gtest.h>
#include <GLES3/gl31.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDrawFixture.h"
#include "Runtime/ShaderProperties/ComputeShaderKernel.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
using glestest::Pixel;

// data[i] = i * 3 for every invocation, in groups of four.
const char* const kTimesThree =
    "#version 310 es\n"
    "layout(local_size_x = 4) in;\n"
    "layout(std430, binding = 0) buffer Data { uint data[]; };\n"
    "void main() { uint i = gl_GlobalInvocationID.x; data[i] = i * 3u; }\n";

// Each invocation appends its index + 1 to the buffer at binding 0 through the counter.
const char* const kAppend =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer Items { uint items[]; };\n"
    "layout(binding = 0, offset = 0) uniform atomic_uint Items_counter;\n"
    "void main() { uint at = atomicCounterIncrement(Items_counter); items[at] = gl_GlobalInvocationID.x + 1u; }\n";

// Texel (x, y) of the image at unit 2 becomes (51 x, 51 y, 255, 255).
const char* const kImageWriter =
    "#version 310 es\n"
    "layout(local_size_x = 2, local_size_y = 2) in;\n"
    "layout(rgba8, binding = 2) writeonly uniform highp image2D _Target;\n"
    "void main() { ivec2 p = ivec2(gl_GlobalInvocationID.xy); imageStore(_Target, p, vec4(float(p.x * 51), float(p.y * 51), 255.0, 255.0) / 255.0); }\n";

// data[i] = scale * i + bias from a uniform block.
const char* const kScaled =
    "#version 310 es\n"
    "layout(local_size_x = 8) in;\n"
    "layout(std140, binding = 0) uniform Params { uint scale; uint bias; };\n"
    "layout(std430, binding = 1) buffer Data { uint data[]; };\n"
    "void main() { uint i = gl_GlobalInvocationID.x; data[i] = scale * i + bias; }\n";

// Writes the group counts (count, 1, 1) of the next dispatch.
const char* const kWriteArguments =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer Arguments { uint groups[3]; };\n"
    "uniform uint count;\n"
    "void main() { groups[0] = count; groups[1] = 1u; groups[2] = 1u; }\n";

// Adds the texel of the buffer texture on unit 0 to data.
const char* const kReadBufferTexture =
    "#version 310 es\n"
    "#extension GL_EXT_texture_buffer : require\n"
    "layout(local_size_x = 4) in;\n"
    "uniform highp samplerBuffer _Source;\n"
    "layout(std430, binding = 3) buffer Data { float data[]; };\n"
    "void main() { int i = int(gl_GlobalInvocationID.x); data[i] = texelFetch(_Source, i).x * 2.0; }\n";

class GLESCompute : public glestest::GLESDraws
{
protected:
    GLESCompute() { m_ShellRenderingAPI = 4; }
    void SetUp() override
    {
        GLESDraws::SetUp();
        if (HasDevice())
            ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & kShaderCapsCompute) << "the level-3 device runs compute";
    }
    void TearDown() override
    {
        if (HasDevice())
            for (ComputeProgram*& program : m_ComputePrograms)
                Device().DestroyComputeProgram(program);
        m_ComputePrograms.clear();
        GLESDraws::TearDown();
    }
    // The program of the GLSL text with the kernel's tables reflected from it; destroyed with the
    // test.
    ComputeProgram* MakeKernel(const char* text, ComputeShaderKernel& kernel, ComputeShaderCBList* constantBuffers = nullptr, ComputeProgramParamList* uniforms = nullptr)
    {
        ComputeProgram* program = Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(text), std::strlen(text), "Test.Kernel");
        if (program != nullptr)
        {
            m_ComputePrograms.push_back(program);
            Device().UpdateComputeBindings(program, &kernel, constantBuffers, uniforms, false);
        }
        return program;
    }
    // The kernel's random-write targets: each out-buffer of the kernel takes the next buffer, or,
    // where the texture is given, the texture (its bind point with bit 31).
    void BindTargets(const ComputeShaderKernel& kernel, const std::vector<GfxBuffer*>& buffers, const std::vector<TextureID>& textures = {})
    {
        const size_t count = kernel.outBuffers.size();
        m_BufferIds.assign(count, 0);
        m_TextureIds.assign(count, 0);
        m_Dimensions.assign(count, kTexDim2D);
        m_Mips.assign(count, 0);
        m_BindPoints.assign(count, 0);
        m_Values.assign(count, 0);
        for (size_t i = 0; i < count; ++i)
        {
            const ComputeShaderResource& target = kernel.outBuffers[i];
            m_BindPoints[i] = target.bindPoint;
            m_Values[i] = target.value;
            if (i < textures.size() && textures[i] != 0)
            {
                m_TextureIds[i] = textures[i];
                m_BindPoints[i] = int32_t(uint32_t(target.bindPoint) | 0x80000000u);
            }
            else if (i < buffers.size() && buffers[i] != nullptr)
                m_BufferIds[i] = buffers[i]->GetComputeBufferID();
        }
        ComputeResources resources;
        resources.randomWriteCount = uint32_t(count);
        resources.randomWriteBufferIds = m_BufferIds.data();
        resources.randomWriteTextureIds = m_TextureIds.data();
        resources.randomWriteDimensions = m_Dimensions.data();
        resources.randomWriteMipLevels = m_Mips.data();
        resources.randomWriteBindPoints = m_BindPoints.data();
        resources.randomWriteValues = m_Values.data();
        Device().UpdateComputeResources(&resources);
    }
    std::vector<uint32_t> ReadWords(GfxBuffer* buffer, uint32_t count, uint32_t offset = 0)
    {
        std::vector<uint32_t> words(count, 0xDEADu);
        Device().GetComputeBufferData(buffer, words.data(), count * 4u, offset);
        return words;
    }
    // The source's counter, copied into a buffer of one word and read back.
    uint32_t CounterOf(GfxBuffer* source)
    {
        const uint32_t zero = 0;
        GfxBuffer* count = MakeComputeBuffer(&zero, 1, 0x20);
        Device().CopyComputeBufferCount(source, count, 0);
        return ReadWords(count, 1)[0];
    }

    std::vector<ComputeProgram*> m_ComputePrograms;
    std::vector<ComputeBufferID> m_BufferIds;
    std::vector<TextureID> m_TextureIds;
    std::vector<int32_t> m_Dimensions;
    std::vector<uint8_t> m_Mips;
    std::vector<int32_t> m_BindPoints;
    std::vector<uint64_t> m_Values;
};
}

TEST_F(GLESCompute, ADispatchWritesItsStorageBufferWhichReadsBackThroughGetComputeBufferData)
{
    ComputeShaderKernel kernel;
    ComputeProgram* program = MakeKernel(kTimesThree, kernel);
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1u, kernel.outBuffers.size());
    EXPECT_EQ(FastPropertyName("Data"), kernel.outBuffers[0].name);
    EXPECT_EQ(0, kernel.outBuffers[0].bindPoint);
    EXPECT_EQ(ComputeShaderResource::kNoValue, kernel.outBuffers[0].value) << "no counter";
    EXPECT_EQ(4u, kernel.threadGroupSize[0]);
    EXPECT_EQ(1u, kernel.threadGroupSize[1]);

    const std::vector<uint32_t> zeros(64, 0);
    GfxBuffer* data = MakeComputeBuffer(zeros.data(), 64, 0x20);
    Device().SetComputeProgram(program);
    BindTargets(kernel, {data});
    Device().DispatchComputeProgram(program, 16, 1, 1);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<uint32_t> expected(64);
    for (uint32_t i = 0; i < 64; ++i)
        expected[i] = i * 3u;
    EXPECT_EQ(expected, ReadWords(data, 64));
    // A range of it: words 10 to 13.
    EXPECT_EQ((std::vector<uint32_t>{30, 33, 36, 39}), ReadWords(data, 4, 40));
}

TEST_F(GLESCompute, AnImageADispatchWroteIsSampledByTheNextDrawAfterOneTextureFetchBarrier)
{
    const std::vector<uint8_t> initial(kSide * kSide * 4, 9);
    const TextureID image = MakeTexture(initial.data(), kSide);
    ComputeShaderKernel kernel;
    ComputeProgram* program = MakeKernel(kImageWriter, kernel);
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1u, kernel.outBuffers.size());
    EXPECT_EQ(2, kernel.outBuffers[0].bindPoint);
    EXPECT_EQ(2u, kernel.threadGroupSize[1]);
    Device().SetComputeProgram(program);
    BindTargets(kernel, {}, {image});
    Device().DispatchComputeProgram(program, 2, 2, 1);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    ASSERT_NE(nullptr, MakeProgram(glestest::kQuadProgram));
    SetTransforms(Matrix4x4f::identity);
    MakeQuad(0, 4);
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 1, 1, 1));
    sheet.SetTextureWithID(FastPropertyName("_MainTex"), image, kTexDim2D);
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glMemoryBarrier>("glMemoryBarrier");
    recorder.Wrap<&ApiGLES::glDrawElements>("glDrawElements");
    for (int draw = 0; draw < 2; ++draw)
    {
        Bind(sheet);
        Draw(true);
    }
    ASSERT_EQ(3u, recorder.Calls().size());
    EXPECT_EQ("glMemoryBarrier(0x0008)", recorder.Calls()[0]) << "before the first draw";
    EXPECT_EQ(0u, recorder.Calls()[1].rfind("glDrawElements(", 0));
    EXPECT_EQ(0u, recorder.Calls()[2].rfind("glDrawElements(", 0)) << "no barrier before the second";
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<Pixel> expected(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            expected[size_t(y * kSide + x)] = Pixel{uint8_t(51 * x), uint8_t(51 * y), 255, 255};
    EXPECT_EQ(expected, ReadBack());
}

TEST_F(GLESCompute, TwoAppendBuffersOnOneCounterOffsetKeepBothCounts)
{
    ComputeShaderKernel kernel;
    ComputeProgram* program = MakeKernel(kAppend, kernel);
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1u, kernel.outBuffers.size());
    // The counter the reflection paired with the block: binding 0, byte offset 0.
    EXPECT_EQ(0u, kernel.outBuffers[0].value);
    const std::vector<uint32_t> zeros(16, 0);
    GfxBuffer* first = MakeComputeBuffer(zeros.data(), 16, 0x40);
    GfxBuffer* second = MakeComputeBuffer(zeros.data(), 16, 0x40);
    Device().SetComputeBufferCounterValue(second, 10);
    Device().SetComputeProgram(program);
    // Five into the first, three into the second (after its 10), two more into the first.
    const struct
    {
        GfxBuffer* buffer;
        uint32_t groups;
    } dispatches[] = {{first, 5}, {second, 3}, {first, 2}};
    for (const auto& dispatch : dispatches)
    {
        BindTargets(kernel, {dispatch.buffer});
        EXPECT_EQ(dispatch.buffer->GetComputeBufferID(), Device().GetCounterSlotOwner(0));
        Device().DispatchComputeProgram(program, dispatch.groups, 1, 1);
    }
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(7u, CounterOf(first));
    EXPECT_EQ(13u, CounterOf(second));
    // The first buffer's counter went on from 5: its items are 1 to 5, then 1 and 2.
    std::vector<uint32_t> items = ReadWords(first, 7);
    std::sort(items.begin(), items.end());
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 2, 2, 3, 4, 5}), items);
    std::vector<uint32_t> later = ReadWords(second, 3, 40);
    std::sort(later.begin(), later.end());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), later);
    // A value set while the counter is in the scratch slot reaches both.
    Device().SetComputeBufferCounterValue(first, 42);
    EXPECT_EQ(42u, CounterOf(first));
}

TEST_F(GLESCompute, ConstantBuffersAreReflectedAndUploadedOnlyWhenDirty)
{
    ComputeShaderKernel kernel;
    ComputeShaderCBList constantBuffers;
    ComputeProgram* program = MakeKernel(kScaled, kernel, &constantBuffers);
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1u, constantBuffers.size());
    const ComputeShaderCB& block = constantBuffers[0];
    EXPECT_EQ(FastPropertyName("Params"), block.name);
    EXPECT_EQ(16, block.byteSize) << "std140 rounds two words up to 16 bytes";
    ASSERT_EQ(2u, block.params.size());
    for (const ComputeShaderParam& param : block.params)
    {
        EXPECT_EQ(5, param.type) << "unsigned";
        EXPECT_EQ(param.name == FastPropertyName("scale") ? 0 : 4, param.offset);
    }
    ASSERT_EQ(1u, kernel.cbs.size());
    ASSERT_EQ(1u, kernel.outBuffers.size());
    EXPECT_EQ(1, kernel.outBuffers[0].bindPoint);

    // Reflecting again adds no second layout of the same name.
    ComputeShaderKernel again;
    Device().UpdateComputeBindings(program, &again, &constantBuffers, nullptr, false);
    EXPECT_EQ(1u, constantBuffers.size());

    const uint32_t sizes[1] = {16};
    ComputeBufferID ids[1] = {};
    Device().CreateComputeConstantBuffers(1, sizes, ids);
    ASSERT_NE(0u, ids[0]);
    const std::vector<uint32_t> zeros(16, 0);
    GfxBuffer* data = MakeComputeBuffer(zeros.data(), 16, 0x20);
    const uint32_t offsets[1] = {0};
    const int32_t bindPoints[1] = {kernel.cbs[0].bindPoint};
    const auto dispatch = [&](uint32_t scale, uint32_t bias, uint32_t dirty) {
        const uint32_t values[4] = {scale, bias, 0, 0};
        Device().SetComputeProgram(program);
        Device().UpdateComputeConstantBuffers(1, ids, dirty, sizeof(values), reinterpret_cast<const uint8_t*>(values), sizes, offsets, bindPoints);
        BindTargets(kernel, {data});
        Device().DispatchComputeProgram(program, 2, 1, 1);
        return ReadWords(data, 16);
    };
    std::vector<uint32_t> expected(16);
    for (uint32_t i = 0; i < 16; ++i)
        expected[i] = 5 * i + 7;
    EXPECT_EQ(expected, dispatch(5, 7, 1));
    EXPECT_EQ(expected, dispatch(100, 100, 0)) << "a clean buffer keeps what it had";
    Device().DestroyComputeConstantBuffers(1, ids);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(GLESCompute, AnIndirectDispatchReadsTheCountsADispatchWroteAfterACommandBarrier)
{
    ComputeShaderKernel writer;
    ComputeProgramParamList uniforms;
    ComputeProgram* arguments = MakeKernel(kWriteArguments, writer, nullptr, &uniforms);
    ComputeShaderKernel timesThree;
    ComputeProgram* program = MakeKernel(kTimesThree, timesThree);
    ASSERT_NE(nullptr, arguments);
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1u, uniforms.size());
    const uint32_t initial[3] = {0, 0, 0};
    GfxBuffer* groups = MakeComputeBuffer(initial, 3, 0x100);
    const std::vector<uint32_t> zeros(32, 0);
    GfxBuffer* data = MakeComputeBuffer(zeros.data(), 32, 0x20);

    const uint32_t count = 5;
    Device().SetComputeUniform(arguments, &uniforms[0], 4, &count);
    Device().SetComputeProgram(arguments);
    BindTargets(writer, {groups});
    Device().DispatchComputeProgram(arguments, 1, 1, 1);
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glMemoryBarrier>("glMemoryBarrier");
    Device().SetComputeProgram(program);
    BindTargets(timesThree, {data});
    Device().DispatchComputeProgramIndirect(program, groups->GetComputeBufferID(), 0);
    ASSERT_EQ(1u, recorder.Calls().size());
    uint32_t bits = 0;
    ASSERT_EQ(1, std::sscanf(recorder.Calls()[0].c_str(), "glMemoryBarrier(0x%X)", &bits));
    EXPECT_NE(0u, bits & GL_COMMAND_BARRIER_BIT) << recorder.Calls()[0];
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<uint32_t> expected(32, 0);
    for (uint32_t i = 0; i < count * 4; ++i)
        expected[i] = i * 3u;
    EXPECT_EQ(expected, ReadWords(data, 32)) << "five groups of four";
}

TEST_F(GLESCompute, ABufferTextureIsReadThroughTheTextureUnitOfItsBindPoint)
{
    if (!GetGraphicsCaps().gles.hasTextureBuffer)
        GTEST_SKIP() << "this driver has no buffer textures";
    ComputeShaderKernel kernel;
    ComputeProgram* program = MakeKernel(kReadBufferTexture, kernel);
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1u, kernel.inBuffers.size());
    EXPECT_EQ(FastPropertyName("_Source"), kernel.inBuffers[0].name);
    EXPECT_EQ(0x80000000u, uint32_t(kernel.inBuffers[0].bindPoint)) << "bit 31: a buffer texture on unit 0";
    const float values[8] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f};
    uint32_t words[8];
    std::memcpy(words, values, sizeof(words));
    GfxBuffer* source = MakeComputeBuffer(words, 8, 0x20);
    const std::vector<uint32_t> zeros(8, 0);
    GfxBuffer* data = MakeComputeBuffer(zeros.data(), 8, 0x20);
    Device().SetComputeProgram(program);
    const ComputeBufferID sourceID = source->GetComputeBufferID();
    const int32_t bindPoint = kernel.inBuffers[0].bindPoint;
    const uint64_t value = ComputeShaderResource::kNoValue;
    ComputeResources read;
    read.bufferCount = 1;
    read.bufferIds = &sourceID;
    read.bufferBindPoints = &bindPoint;
    read.bufferValues = &value;
    Device().UpdateComputeResources(&read);
    BindTargets(kernel, {data});
    Device().DispatchComputeProgram(program, 2, 1, 1);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    std::vector<float> result(8);
    Device().GetComputeBufferData(data, result.data(), 32, 0);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}), result);
}

TEST_F(GLESCompute, ProgramsThatDoNotBuildGiveNoHandle)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool linkMessage;
    };
    const Case cases[] = {
        {"a compile error", "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { undefined = 1; }\n", false},
        // Declared, never defined: only the linker finds out.
        {"a link error", "#version 310 es\nlayout(local_size_x = 1) in;\nvoid helper();\nvoid main() { helper(); }\n", true},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text), nullptr)) << c.what;
        EXPECT_EQ(c.linkMessage ? 1 : 0, log.Count("ERROR: Unable to link compute shader!")) << c.what;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.what;
    }
    // No compute in the caps: no program at all.
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t saved = caps.shaderCaps;
    caps.shaderCaps &= ~kShaderCapsCompute;
    EXPECT_EQ(nullptr, Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(kTimesThree), std::strlen(kTimesThree), nullptr));
    ComputeBufferID ids[1] = {77};
    const uint32_t sizes[1] = {16};
    Device().CreateComputeConstantBuffers(1, sizes, ids);
    caps.shaderCaps = saved;
    EXPECT_EQ(0u, ids[0]);
}

TEST_F(GLESCompute, SizesOffsetsAndCountsFromScriptsAreBoundedByTheBuffer)
{
    const uint32_t words[4] = {1, 2, 3, 4};
    GfxBuffer* buffer = MakeComputeBuffer(words, 4, 0x20);
    GfxBuffer* arguments = MakeComputeBuffer(words, 4, 0x100);
    ComputeShaderKernel kernel;
    ComputeProgram* program = MakeKernel(kTimesThree, kernel);
    ASSERT_NE(nullptr, program);
    uint8_t bytes[32] = {};
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* logged;
    };
    const Case cases[] = {
        {"data past the end", [&] { Device().SetComputeBufferData(buffer, bytes, 12, 8); }, "ComputeBuffer.SetData: 12 bytes at offset 8 do not fit the buffer's 16 bytes"},
        {"an offset past the end", [&] { Device().SetComputeBufferData(buffer, bytes, 0, 20); }, "ComputeBuffer.SetData"},
        {"an offset wrapping around", [&] { Device().SetComputeBufferData(buffer, bytes, 8, size_t(-4)); }, "ComputeBuffer.SetData"},
        {"a read past the end", [&] { Device().GetComputeBufferData(buffer, bytes, 20, 0); }, "ComputeBuffer.GetData: 20 bytes at offset 0 do not fit the buffer's 16 bytes"},
        {"a count past the end", [&] { Device().CopyComputeBufferCount(arguments, buffer, 13); }, "CopyCount: the counter does not fit at offset 13"},
        {"arguments past the end", [&] { Device().DispatchComputeProgramIndirect(program, arguments->GetComputeBufferID(), 8); }, "dispatch arguments at offset 8 do not fit the 16 bytes"},
        {"unaligned arguments", [&] { Device().DispatchComputeProgramIndirect(program, arguments->GetComputeBufferID(), 2); }, "dispatch arguments at offset 2"},
        {"buffers of two sizes", [&] { Device().CopyBuffer(buffer, MakeComputeBuffer(words, 2, 0x20)); }, "CopyBuffer: the source's 16 bytes differ from the destination's 8"},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        c.call();
        EXPECT_EQ(1u, log.Entries().size()) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.what;
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), ReadWords(buffer, 4)) << "nothing was written";
    // What fits does: a partial upload keeps the words around it, a copy of equal sizes copies.
    const uint32_t nine = 9;
    Device().SetComputeBufferData(buffer, &nine, 4, 8);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 9, 4}), ReadWords(buffer, 4));
    Device().CopyBuffer(buffer, arguments);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 9, 4}), ReadWords(arguments, 4));
}

namespace
{
// One uniform of each shape the setters cover.
const char* const kUniforms =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "uniform vec4 v4;\n"
    "uniform float f1;\n"
    "uniform vec2 v2[2];\n"
    "uniform mat3x2 m32;\n"
    "uniform mat4 m44;\n"
    "uniform mat2x4 m24;\n"
    "uniform ivec3 i3;\n"
    "uniform uvec2 u2;\n"
    "layout(std430, binding = 0) buffer Out { float sum; };\n"
    "void main() { sum = v4.w + f1 + v2[1].y + m32[2][1] + m44[3][3] + m24[1][3] + float(i3.z) + float(u2.y); }\n";

class GLESComputeUniforms : public GLESCompute
{
protected:
    const ComputeProgramParam* Find(const char* name) const
    {
        for (const ComputeProgramParam& uniform : m_Uniforms)
            if (uniform.name == FastPropertyName(name))
                return &uniform;
        ADD_FAILURE() << "no uniform " << name;
        return nullptr;
    }
    ComputeProgramParamList m_Uniforms;
};
}

TEST_F(GLESComputeUniforms, EachShapeTakesItsSetterAndItsElementCount)
{
    ComputeShaderKernel kernel;
    ComputeProgram* program = MakeKernel(kUniforms, kernel, nullptr, &m_Uniforms);
    ASSERT_NE(nullptr, program);
    GLint name = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &name);
    struct Case
    {
        const char* uniform;
        int32_t type, arraySize, dimension1, dimension2;
        const char* setter;
    };
    // float3x2 is three columns of two: glProgramUniformMatrix3x2fv.
    const Case cases[] = {
        {"v4", 0, 1, 4, 1, "glProgramUniform4fv"},          {"f1", 0, 1, 1, 1, "glProgramUniform1fv"},
        {"v2", 0, 2, 2, 1, "glProgramUniform2fv"},          {"m32", 0, 1, 2, 3, "glProgramUniformMatrix3x2fv"},
        {"m44", 0, 1, 4, 4, "glProgramUniformMatrix4fv"},   {"m24", 0, 1, 4, 2, "glProgramUniformMatrix2x4fv"},
        {"i3", 1, 1, 3, 1, "glProgramUniform3iv"},          {"u2", 2, 1, 2, 1, "glProgramUniform2uiv"},
    };
    glestest::GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glProgramUniform1fv>("glProgramUniform1fv");
    recorder.Wrap<&ApiGLES::glProgramUniform2fv>("glProgramUniform2fv");
    recorder.Wrap<&ApiGLES::glProgramUniform4fv>("glProgramUniform4fv");
    recorder.Wrap<&ApiGLES::glProgramUniformMatrix3x2fv>("glProgramUniformMatrix3x2fv");
    recorder.Wrap<&ApiGLES::glProgramUniformMatrix4fv>("glProgramUniformMatrix4fv");
    recorder.Wrap<&ApiGLES::glProgramUniformMatrix2x4fv>("glProgramUniformMatrix2x4fv");
    recorder.Wrap<&ApiGLES::glProgramUniform3iv>("glProgramUniform3iv");
    recorder.Wrap<&ApiGLES::glProgramUniform2uiv>("glProgramUniform2uiv");
    float sum = 0;
    for (const Case& c : cases)
    {
        const ComputeProgramParam* uniform = Find(c.uniform);
        ASSERT_NE(nullptr, uniform);
        EXPECT_EQ(c.type, uniform->type) << c.uniform;
        EXPECT_EQ(c.arraySize, uniform->arraySize) << c.uniform;
        EXPECT_EQ(c.dimension1, uniform->dimension1) << c.uniform;
        EXPECT_EQ(c.dimension2, uniform->dimension2) << c.uniform;
        // Element k holds k + 1: the shader sums the last element of each.
        const int32_t count = c.arraySize * c.dimension1 * c.dimension2;
        std::vector<uint32_t> words(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k)
        {
            const float value = float(k + 1);
            if (c.type == 0)
                std::memcpy(&words[size_t(k)], &value, 4);
            else
                words[size_t(k)] = uint32_t(k + 1);
        }
        sum += float(count);
        recorder.ClearCalls();
        Device().SetComputeUniform(program, uniform, words.size() * 4, words.data());
        ASSERT_EQ(1u, recorder.Calls().size()) << c.uniform;
        // (program, location, array size, [not transposed,] data)
        const std::string arguments = glestest::RecordedArgument(GLuint(name)) + ", " + std::to_string(uniform->location) + ", " + std::to_string(c.arraySize) +
                                      (c.type == 0 && c.dimension2 > 1 ? ", 0x0000" : "") + ", ptr)";
        EXPECT_EQ(std::string(c.setter) + "(" + arguments, recorder.Calls()[0]) << c.uniform;
    }
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    const uint32_t zero = 0;
    GfxBuffer* out = MakeComputeBuffer(&zero, 1, 0x20);
    Device().SetComputeProgram(program);
    BindTargets(kernel, {out});
    Device().DispatchComputeProgram(program, 1, 1, 1);
    float result = 0;
    Device().GetComputeBufferData(out, &result, 4, 0);
    EXPECT_EQ(sum, result) << "each setter's last element reached the shader";
}

TEST_F(GLESComputeUniforms, TooMuchDataIsCutAndTooLittleIsRefused)
{
    ComputeShaderKernel kernel;
    ComputeProgram* program = MakeKernel(kUniforms, kernel, nullptr, &m_Uniforms);
    ASSERT_NE(nullptr, program);
    const ComputeProgramParam* v4 = Find("v4");
    ASSERT_NE(nullptr, v4);
    GLint name = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &name);
    const float five[5] = {1, 2, 3, 4, 5};
    {
        LogCollector log(LogCollector::kQuietConsole);
        Device().SetComputeUniform(program, v4, 20, five);
        EXPECT_EQ((std::vector<std::string>{"ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is being discarded."}),
                  log.MessagesOf({LogTypeWarning}));
    }
    float read[4] = {};
    glGetUniformfv(GLuint(name), v4->location, read);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(read, read + 4));
    const float three[3] = {7, 8, 9};
    {
        LogCollector log(LogCollector::kQuietConsole);
        Device().SetComputeUniform(program, v4, 12, three);
        EXPECT_EQ((std::vector<std::string>{"ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform."}), log.MessagesOf({LogTypeError}));
    }
    glGetUniformfv(GLuint(name), v4->location, read);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(read, read + 4)) << "nothing set";
    // A column of one component has no setter and sets nothing.
    ComputeProgramParam column = *v4;
    column.dimension1 = 1;
    column.dimension2 = 4;
    Device().SetComputeUniform(program, &column, 16, three);
    glGetUniformfv(GLuint(name), v4->location, read);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(read, read + 4));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
