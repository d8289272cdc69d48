// The buffer pool, the device's buffers and the uniform buffers on Mesa, against the pool's
// rules worked out by hand: reuse limits, renaming of buffers in flight, trimming of idle ones,
// fences, the usage table and the uploads of uniform buffer copies.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include "Runtime/Testing/LogCollector.h"

using glestest::GLESCallRecorder;

namespace
{
class GLESBufferPool : public glestest::CallLayerTest
{
protected:
    void TearDown() override
    {
        m_Pool.reset();
        CallLayerTest::TearDown();
    }
    BufferManagerGLES& Pool()
    {
        if (!m_Pool)
            m_Pool = std::make_unique<BufferManagerGLES>();
        return *m_Pool;
    }
    // Advances the pool to the frame, the GPU finishing each one.
    void AdvanceTo(uint32_t frame)
    {
        while (Pool().GetCurrentFrame() < frame)
        {
            glFinish();
            Pool().AdvanceFrame();
        }
    }

    std::unique_ptr<BufferManagerGLES> m_Pool;
};
}

TEST_F(GLESBufferPool, FreeBuffersServeRequestsWithinTheirUsagesLimit)
{
    BufferManagerGLES& pool = Pool();
    EXPECT_EQ(4u, pool.GetCurrentFrame());
    struct Case { uint32_t usage; uint64_t held, asked; bool reused; };
    const Case cases[] = {
        // Static: 1000 <= max(999 x 3 / 2 = 1498, 64).
        {kDataBufferStaticVertexGLES, 1000, 999, true},
        {kDataBufferStaticVertexGLES, 1499, 999, false},
        // Dynamic: only the size asked for.
        {kDataBufferDynamicVertexGLES, 1000, 999, false},
        {kDataBufferDynamicVertexGLES, 999, 999, true},
        // Small requests round up to 64 bytes and take what is there up to 64.
        {kDataBufferUniformGLES, 64, 16, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.usage << ": " << c.held << " for " << c.asked);
        DataBufferGLES* held = pool.AcquireBuffer(c.held, c.usage, false);
        pool.ReleaseBuffer(held);
        DataBufferGLES* asked = pool.AcquireBuffer(c.asked, c.usage, false);
        EXPECT_EQ(c.reused, asked == held);
        pool.ReleaseBuffer(asked);
    }

    // Released while the GPU may still read it, a buffer is not handed out in the same frame.
    DataBufferGLES* used = pool.AcquireBuffer(256, kDataBufferStaticVertexGLES, false);
    used->EnsureStorage(256);
    used->MarkUsed();
    EXPECT_TRUE(used->IsInFlight());
    const GLuint usedName = used->GetName();
    pool.ReleaseBuffer(used);
    EXPECT_EQ(1u, pool.GetPendingCount());
    DataBufferGLES* fresh = pool.AcquireBuffer(256, kDataBufferStaticVertexGLES, false);
    fresh->EnsureStorage(256);
    EXPECT_NE(usedName, fresh->GetName());
    pool.ReleaseBuffer(fresh);
}

TEST_F(GLESBufferPool, IdleFreeBuffersAreTrimmedOnEveryTenthFrame)
{
    // Destroyed when idle + min(size / 6000, 50) >= 59 at a frame that is a multiple of 10.
    struct Case { uint64_t size; uint32_t idle; bool destroyed; };
    const Case cases[] = {{64, 59, true}, {64, 58, false}, {300000, 9, true}, {300000, 8, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " idle " << c.idle);
        m_Pool.reset();
        BufferManagerGLES& pool = Pool();
        // Used on the frame that leaves it idle c.idle frames at frame 70.
        AdvanceTo(70 - c.idle);
        DataBufferGLES* buffer = pool.AcquireBuffer(c.size, kDataBufferStaticVertexGLES, false);
        buffer->EnsureStorage(c.size);
        buffer->MarkUsed();
        const GLuint name = buffer->GetName();
        pool.ReleaseBuffer(buffer);
        AdvanceTo(69);
        EXPECT_EQ(1u, pool.GetFreeCount(kDataBufferStaticVertexGLES)) << "kept until the trimming frame";
        AdvanceTo(70);
        EXPECT_EQ(c.destroyed ? 0u : 1u, pool.GetFreeCount(kDataBufferStaticVertexGLES));
        EXPECT_EQ(!c.destroyed, glIsBuffer(name) == GL_TRUE);
    }
}

TEST_F(GLESBufferPool, FencesTellWhichFramesAreComplete)
{
    BufferManagerGLES& pool = Pool();
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glFenceSync>("glFenceSync");
    pool.AdvanceFrame();
    EXPECT_EQ(std::vector<std::string>{"glFenceSync(0x9117, 0x0000)"}, recorder.Calls());
    EXPECT_EQ(5u, pool.GetCurrentFrame());
    EXPECT_EQ(3u, pool.GetLastCompletedFrame()) << "nothing known complete before the first fence";
    glFinish();
    GLenum answer = 0;
    recorder.Script<&ApiGLES::glClientWaitSync>("glClientWaitSync", [&answer, wait = m_Api.glClientWaitSync](GLsync fence, GLbitfield flags, GLuint64 timeout) {
        return answer = wait(fence, flags, timeout);
    });
    pool.AdvanceFrame();
    EXPECT_EQ(GLenum(GL_ALREADY_SIGNALED), answer);
    EXPECT_EQ(4u, pool.GetLastCompletedFrame()) << "the signalled fence's frame";
    EXPECT_EQ(1u, pool.GetFenceCount()) << "this frame's";
}

TEST_F(GLESBufferPool, BufferUsageFollowsTargetAndUpdateMode)
{
    struct Case { uint32_t target; uint32_t mode; uint32_t usage; };
    const uint32_t kVertex = GfxBufferDesc::kGfxBufferTargetVertex, kIndex = GfxBufferDesc::kGfxBufferTargetIndex;
    const Case cases[] = {
        {kVertex, 0, 0}, {kVertex, 1, 1}, {kVertex, 2, 2}, {kVertex, 3, 3}, {kVertex, 4, 1}, {kVertex, 7, 1},
        {kIndex, 0, 4}, {kIndex, 1, 5}, {kIndex, 2, 6}, {kIndex, 3, 5}, {kIndex, 4, 5}, {kIndex, 9, 5},
        {0x10, 0, 9}, {kVertex | 0x100, 0, 9}, {0, 0, 0},
    };
    for (const Case& c : cases)
    {
        GfxBufferDesc desc;
        desc.target = c.target;
        desc.updateMode = c.mode;
        EXPECT_EQ(c.usage, GetBufferUsageGLES(desc)) << "target " << c.target << " mode " << c.mode;
    }

    // A usage outside the table is reported and stores as dynamic data.
    LogCollector log(LogCollector::kQuietConsole);
    DataBufferGLES invalid(Pool(), 16, 11, false);
    invalid.RecreateStorage(16, nullptr);
    EXPECT_EQ(std::vector<std::string>{"ERROR: Invalid DataBufferGLES usage: 11"}, log.MessagesOf({LogTypeError}));
    GLint usage = 0;
    const GLenum target = m_Api.BindBuffer(invalid.GetName(), kBufferArrayGLES);
    glGetBufferParameteriv(target, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(GL_DYNAMIC_DRAW, usage);
    invalid.Destroy();
}

TEST_F(GLESBufferPool, UniformBuffersUploadOnlyWhatChanged)
{
    UniformBufferListGLES list(&Pool());
    const uint32_t start[4] = {1, 2, 3, 4};
    const uint64_t key = UniformBufferListGLES::MakeKey(7, sizeof(start));
    const uint32_t entry = list.GetOrCreate(key, start, sizeof(start));
    EXPECT_TRUE(list.IsDirty(entry));
    EXPECT_EQ(-1, list.GetBinding(entry));
    list.SetBinding(entry, 2);

    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glBufferData>("glBufferData");
    recorder.Wrap<&ApiGLES::glBufferSubData>("glBufferSubData");
    recorder.Wrap<&ApiGLES::glClientWaitSync>("glClientWaitSync");
    recorder.Wrap<&ApiGLES::glFinish>("glFinish");
    // The first upload makes the (64-byte) storage, then writes the copy's 16 bytes.
    list.UploadAndBind(2, false);
    EXPECT_EQ(1, recorder.Count("glBufferData("));
    EXPECT_EQ(1, recorder.Count("glBufferSubData("));
    EXPECT_FALSE(list.IsDirty(entry));
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &bound);
    EXPECT_EQ(GLint(list.GetDataBuffer(entry)->GetName()), bound) << "bound at its slot";

    // The same four bytes twice: dirty once, one upload.
    const uint32_t value = 9;
    for (int i = 0; i < 2; ++i)
    {
        WriteUniformBufferValueGLES(list, entry, 4, &value, 4);
        EXPECT_EQ(i == 0, list.IsDirty(entry));
        recorder.ClearCalls();
        list.UploadAndBind(2, false);
        EXPECT_EQ(i == 0 ? 1 : 0, recorder.Count("glBufferSubData(") + recorder.Count("glBufferData("));
    }

    // An existing key without data keeps its copy and its flag.
    WriteUniformBufferValueGLES(list, entry, 0, &value, 4);
    EXPECT_EQ(entry, list.GetOrCreate(key, nullptr, 0));
    EXPECT_TRUE(list.IsDirty(entry));
    uint32_t shadow[4];
    std::memcpy(shadow, list.GetShadow(entry), sizeof(shadow));
    EXPECT_EQ((std::vector<uint32_t>{9, 9, 3, 4}), std::vector<uint32_t>(shadow, shadow + 4));

    // A dirty entry whose buffer the GPU may still read goes to a fresh buffer; nothing waits.
    list.MarkAllUsed();
    const GLuint usedName = list.GetDataBuffer(entry)->GetName();
    recorder.ClearCalls();
    list.UploadAndBind(2, false);
    EXPECT_NE(usedName, list.GetDataBuffer(entry)->GetName());
    EXPECT_EQ(0, recorder.Count("glClientWaitSync("));
    EXPECT_EQ(0, recorder.Count("glFinish("));

    // A write past the copy is refused, once reported.
    LogCollector log(LogCollector::kQuietConsole);
    WriteUniformBufferValueGLES(list, entry, 12, start, 8);
    WriteUniformBufferValueGLES(list, entry, 16, start, 4);
    EXPECT_EQ(1u, log.MessagesOf({LogTypeError}).size());
    WriteUniformBufferValueGLES(list, 5, 0, start, 4);
    list.Clear();
    EXPECT_EQ(0u, list.GetCount());
}

TEST_F(GLESBufferPool, DataBuffersUploadCopyMapAndClear)
{
    BufferManagerGLES& pool = Pool();
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Data updates bind the caps' generic target on Mesa (copy write), not the kind's own.
    GLESCallRecorder recorder(m_Api);
    recorder.Wrap<&ApiGLES::glBindBuffer>("glBindBuffer");
    DataBufferGLES* source = pool.AcquireBuffer(8, kDataBufferDynamicVertexGLES, false);
    source->Upload(0, 8, bytes);
    EXPECT_EQ(0, recorder.Count("glBindBuffer(0x8892, ")) << "never GL_ARRAY_BUFFER for data";
    EXPECT_EQ(pool.GetCurrentFrame(), source->GetUpdateFrame());
    // Zero-filled on request.
    DataBufferGLES* copy = pool.AcquireBuffer(8, kDataBufferDynamicVertexGLES, true);
    const auto read = [](DataBufferGLES* buffer) {
        const uint8_t* mapped = static_cast<const uint8_t*>(buffer->Map(0, 8, GL_MAP_READ_BIT));
        std::vector<uint8_t> out = mapped != nullptr ? std::vector<uint8_t>(mapped, mapped + 8) : std::vector<uint8_t>();
        buffer->Unmap();
        return out;
    };
    EXPECT_EQ(std::vector<uint8_t>(8, 0), read(copy));
    copy->CopyFrom(*source, 2, 4, 4);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 3, 4, 5, 6}), read(copy));
    // Out of range is refused, logged, and changes nothing.
    {
        LogCollector log(LogCollector::kQuietConsole);
        copy->Upload(6, 4, bytes);
        EXPECT_EQ(1u, log.MessagesOf({LogTypeError}).size());
    }
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 3, 4, 5, 6}), read(copy));
    pool.ReleaseBuffer(source);
    pool.ReleaseBuffer(copy);

    // A lost context: the pooled records go without a GL call.
    recorder.Wrap<&ApiGLES::glDeleteBuffers>("glDeleteBuffers");
    pool.InvalidateAll();
    EXPECT_EQ(0u, pool.GetFreeCount(kDataBufferDynamicVertexGLES));
    EXPECT_EQ(0, recorder.Count("glDeleteBuffers("));
}

TEST_F(GLESBufferPool, DynamicBufferWritesNeverWaitForTheGPU)
{
    GfxBufferDesc desc;
    desc.size = 32;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    desc.updateMode = 1;
    {
        BufferGLES buffer(desc);
        buffer.Init(nullptr);
        EXPECT_EQ(uint32_t(kDataBufferDynamicVertexGLES), buffer.GetUsage());
        GLESCallRecorder recorder(m_Api);
        recorder.Wrap<&ApiGLES::glMapBufferRange>("glMapBufferRange");
        recorder.Wrap<&ApiGLES::glClientWaitSync>("glClientWaitSync");
        recorder.Wrap<&ApiGLES::glFinish>("glFinish");
        uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(0, 0));
        ASSERT_NE(nullptr, write);
        std::memset(write, 0xAB, 32);
        buffer.EndWrite(32);
        // Unsynchronised, invalidating, explicitly flushed.
        EXPECT_EQ(1, recorder.Count("glMapBufferRange(0x8F37, 0, 32, 0x0036)"));
        const GLuint first = buffer.GetDataBuffer()->GetName();
        buffer.GetDataBuffer()->MarkUsed();
        // The GPU may read the first: the next write goes to another buffer.
        write = static_cast<uint8_t*>(buffer.BeginWrite(8, 8));
        ASSERT_NE(nullptr, write);
        std::memset(write, 0xCD, 8);
        buffer.EndWrite(8);
        EXPECT_NE(first, buffer.GetDataBuffer()->GetName());
        EXPECT_EQ(0, recorder.Count("glClientWaitSync(") + recorder.Count("glFinish("));
        const uint8_t* mapped = static_cast<const uint8_t*>(buffer.GetDataBuffer()->Map(8, 8, GL_MAP_READ_BIT));
        ASSERT_NE(nullptr, mapped);
        EXPECT_EQ(std::vector<uint8_t>(8, 0xCD), std::vector<uint8_t>(mapped, mapped + 8));
        buffer.GetDataBuffer()->Unmap();
    }
    DestroyBufferManagerGLES();
}

TEST(GLESDeviceConstantBuffers, BindingsMoveWithTheirKeys)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    glestest::DeviceScope scope(context);
    ASSERT_NE(nullptr, scope.Device());
    GfxDeviceGLES& device = *scope.Device();
    UniformBufferListGLES& list = device.GetUniformBuffers();
    const float values[4] = {1, 2, 3, 4};
    device.UpdateConstantBuffer(7, values, sizeof(values));
    const uint64_t seven = UniformBufferListGLES::MakeKey(7, sizeof(values));
    const uint64_t eight = UniformBufferListGLES::MakeKey(8, sizeof(values));
    const uint32_t entry = list.Find(seven);
    ASSERT_NE(UniformBufferListGLES::kNotFound, entry);
    EXPECT_EQ(0, std::memcmp(values, list.GetShadow(entry), sizeof(values)));
    list.SetBinding(entry, 3);
    // Equal keys move nothing; a new key takes the slot from the old one.
    device.SetConstantBuffers(&seven, &seven, 1, 0);
    EXPECT_EQ(3, list.GetBinding(entry));
    device.SetConstantBuffers(&seven, &eight, 1, 32);
    EXPECT_EQ(-1, list.GetBinding(entry));
    EXPECT_EQ(3, list.GetBinding(list.Find(eight)));
}
