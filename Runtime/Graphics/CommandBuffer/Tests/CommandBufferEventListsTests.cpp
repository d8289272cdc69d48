// The event lists of cameras and lights: their sizes, the pass-mask filter, attachment order,
// shared buffers outliving one list, copies, and the fence around a buffer bound to an
// asynchronous queue.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"

// The suite carries the class's name: inside this namespace the fixture shadows it, and the
// class is named from the global scope.
namespace commandbuffertest
{
namespace
{
std::vector<std::string>& Ran()
{
    static std::vector<std::string> s_Ran;
    return s_Ran;
}

int& Destroyed()
{
    static int s_Destroyed = 0;
    return s_Destroyed;
}

// Records "<name>:<queue type>" when executed and counts its destruction.
class RecordingCommandBuffer : public RenderingCommandBuffer
{
public:
    explicit RecordingCommandBuffer(const char* name) : RenderingCommandBuffer(MemLabelIdentifier::Renderer, name) {}
    ~RecordingCommandBuffer() override { ++Destroyed(); }
    void Execute(ShaderPassContext&, RenderNodeQueue&, uint32_t executeFlags, int32_t queueType) override
    {
        Ran().push_back(std::string(GetName().c_str()) + ":" + std::to_string(queueType));
        EXPECT_EQ(0u, executeFlags);
    }
};

RecordingCommandBuffer* NewBuffer(const char* name)
{
    return KESTU_NEW(RecordingCommandBuffer, MemLabelIdentifier::Renderer, name);
}

class CommandBufferEventLists : public testing::Test
{
protected:
    void SetUp() override
    {
        Ran().clear();
        Destroyed() = 0;
    }
    void Run(const ::CommandBufferEventLists& lists, int32_t event, int32_t mask) { ExecuteCommandBuffersForEvent(lists, event, mask, m_Context, m_Queue); }

    ShaderPassContext m_Context;
    RenderNodeQueue m_Queue{MemLabelIdentifier::Renderer};
};
} // namespace

TEST_F(CommandBufferEventLists, CameraAndLightListsHaveTheirEventsAndEmptyEventsRunNothing)
{
    ::CommandBufferEventLists camera(kCameraEventCount);
    ::CommandBufferEventLists light(kLightEventCount);
    EXPECT_EQ(25, camera.GetEventCount());
    EXPECT_EQ(6, light.GetEventCount());
    EXPECT_EQ(0u, camera.GetCommandBufferCount());
    for (int32_t event = 0; event < kCameraEventCount; ++event)
        Run(camera, event, kShadowMapPassAll);
    // Outside the lists: nothing, no fault.
    Run(camera, kCameraEventCount, kShadowMapPassAll);
    Run(camera, -1, kShadowMapPassAll);
    EXPECT_TRUE(camera.GetCommandBuffers(99).empty());
    EXPECT_TRUE(Ran().empty());
}

// A spot light's shadow pass runs with mask 1024: a buffer meant for a cube face never runs.
TEST_F(CommandBufferEventLists, ThePassMaskChoosesTheBuffersAndTheyRunInAttachmentOrder)
{
    ::CommandBufferEventLists light(kLightEventCount);
    RecordingCommandBuffer* face = NewBuffer("face0");
    RecordingCommandBuffer* spot = NewBuffer("spot");
    RecordingCommandBuffer* every = NewBuffer("every");
    light.AddCommandBuffer(kLightEventBeforeShadowMapPass, face, 1);
    light.AddCommandBuffer(kLightEventBeforeShadowMapPass, spot, kShadowMapPassSpot);
    light.AddCommandBuffer(kLightEventBeforeShadowMapPass, every, kShadowMapPassAll);
    light.AddCommandBuffer(kLightEventAfterShadowMapPass, spot, kShadowMapPassSpot);
    EXPECT_EQ(4u, light.GetCommandBufferCount());

    Run(light, kLightEventBeforeShadowMapPass, kShadowMapPassSpot);
    EXPECT_EQ((std::vector<std::string>{"spot:3", "every:3"}), Ran());
    Ran().clear();
    Run(light, kLightEventBeforeShadowMapPass, 1);
    EXPECT_EQ((std::vector<std::string>{"face0:3", "every:3"}), Ran());
    Ran().clear();
    // Directional cascade 2: no buffer of the cube face or spot masks.
    Run(light, kLightEventBeforeShadowMapPass, kShadowMapPassDirectionalCascade0 << 2);
    EXPECT_EQ((std::vector<std::string>{"every:3"}), Ran());

    for (RecordingCommandBuffer* buffer : {face, spot, every})
        buffer->Release();
    EXPECT_EQ(0, Destroyed()) << "the lists hold their own references";
}

TEST_F(CommandBufferEventLists, ABufferAnotherListHoldsOutlivesClearingAndTheLastHolderFreesIt)
{
    RecordingCommandBuffer* shared = NewBuffer("shared");
    {
        ::CommandBufferEventLists camera(kCameraEventCount);
        ::CommandBufferEventLists light(kLightEventCount);
        camera.AddCommandBuffer(kCameraEventAfterEverything, shared, kShadowMapPassAll);
        light.AddCommandBuffer(kLightEventAfterShadowMap, shared, kShadowMapPassAll);
        shared->Release();
        EXPECT_EQ(2, shared->GetRefCount());
        camera.ClearEvent(kCameraEventAfterEverything);
        EXPECT_EQ(1, shared->GetRefCount());
        EXPECT_EQ(0, Destroyed());
        EXPECT_EQ(0u, camera.GetCommandBufferCount());
        Run(light, kLightEventAfterShadowMap, kShadowMapPassAll);
        EXPECT_EQ((std::vector<std::string>{"shared:3"}), Ran());
    }
    EXPECT_EQ(1, Destroyed()) << "the light's lists dropped the last reference";
}

// A copy holds copies of the buffers, with their names, flags and masks; the source keeps its own.
TEST_F(CommandBufferEventLists, ACopyHoldsNewBuffersWithTheSameNamesAndMasks)
{
    ::CommandBufferEventLists source(kCameraEventCount);
    RecordingCommandBuffer* buffer = NewBuffer("blur");
    buffer->SetFlags(1);
    buffer->SetQueueType(0);
    source.AddCommandBuffer(kCameraEventBeforeImageEffects, buffer, 64);
    buffer->Release();
    {
        const ::CommandBufferEventLists copy(source);
        ASSERT_EQ(1u, copy.GetCommandBuffers(kCameraEventBeforeImageEffects).size());
        const RenderingCommandBuffer* copied = copy.GetCommandBuffers(kCameraEventBeforeImageEffects)[0];
        EXPECT_NE(buffer, copied);
        EXPECT_STREQ("blur", copied->GetName().c_str());
        EXPECT_EQ(1, copied->GetFlags());
        EXPECT_EQ(kCommandQueueGraphics, copied->GetQueueType());
        EXPECT_EQ(MemLabelIdentifier::Renderer, copied->GetMemoryLabel());
        EXPECT_EQ(64, copy.GetMasks(kCameraEventBeforeImageEffects)[0]);
        EXPECT_EQ(1, buffer->GetRefCount());
    }
    EXPECT_EQ(0, Destroyed()) << "the copy freed only its own buffers";
    EXPECT_EQ(1u, source.GetCommandBufferCount());
}

// Without an asynchronous queue a buffer bound to another queue runs unfenced; with one, the
// switch is bracketed by a fence entry that goes back to the queue's pool afterwards.
TEST_F(CommandBufferEventLists, ABufferOnAnotherQueueIsFencedOnlyWhenTheDeviceHasAnAsyncQueue)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    ::CommandBufferEventLists camera(kCameraEventCount);
    RecordingCommandBuffer* compute = NewBuffer("compute");
    RecordingCommandBuffer* graphics = NewBuffer("graphics");
    compute->SetQueueType(0);
    camera.AddCommandBuffer(kCameraEventBeforeSkybox, compute, kShadowMapPassAll);
    camera.AddCommandBuffer(kCameraEventBeforeSkybox, graphics, kShadowMapPassAll);
    compute->Release();
    graphics->Release();

    ASSERT_EQ(nullptr, GetAsyncCommandQueue());
    Run(camera, kCameraEventBeforeSkybox, kShadowMapPassAll);
    EXPECT_EQ((std::vector<std::string>{"compute:0", "graphics:3"}), Ran());
    EXPECT_TRUE(device.GetCallNames().empty()) << "no fences without an asynchronous queue";

    CreateAsyncCommandQueue();
    Ran().clear();
    Run(camera, kCameraEventBeforeSkybox, kShadowMapPassAll);
    EXPECT_EQ((std::vector<std::string>{"compute:0", "graphics:3"}), Ran());
    EXPECT_EQ((std::vector<std::string>{"BeginAsyncCommand", "SetAsyncCommandValue", "EndAsyncCommand"}), device.GetCallNames())
        << "one fence, for the buffer off the graphics queue only";
    ASSERT_EQ(3u, device.GetLines().size());
    EXPECT_EQ("SetAsyncCommandValue(0)", device.GetLines()[1]);
    AsyncCommandQueue& queue = *GetAsyncCommandQueue();
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill - 1, queue.GetPooledEntryCount()) << "the fence entry is pending";
    queue.Drain();
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill, queue.GetPooledEntryCount()) << "the completed fence entry went back to the pool";
    DestroyAsyncCommandQueue();
    SetGfxDevice(nullptr);
}
} // namespace commandbuffertest
