#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/GfxDevice/threaded/GfxClientRenderSurface.h"
#include "Runtime/GfxDevice/threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientShaders.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SystemInfo.h"

// Takes the real device from the worker for the scope when the client would otherwise have to
// write a command it does not carry yet.
class GfxClientOwnershipScope
{
public:
    explicit GfxClientOwnershipScope(GfxDeviceClient& client)
        : m_Client(client)
        , m_Active(client.m_WorkerFlag && client.m_RecordingFlag && client.m_RecordingDepth == 0)
    {
        if (m_Active)
            m_Client.AcquireThreadOwnership();
    }
    ~GfxClientOwnershipScope()
    {
        if (m_Active)
            m_Client.ReleaseThreadOwnership();
    }
    GfxClientOwnershipScope(const GfxClientOwnershipScope&) = delete;
    GfxClientOwnershipScope& operator=(const GfxClientOwnershipScope&) = delete;

private:
    GfxDeviceClient& m_Client;
    bool m_Active;
};

// The operations' names, for the messages of the fallback below.
template<auto Operation>
struct GfxClientOperationName;
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments)                                  \
    template<>                                                                                   \
    struct GfxClientOperationName<static_cast<result(GfxDevice::*) parameters>(&GfxDevice::name)> \
    {                                                                                            \
        static constexpr const char* kName = #name;                                              \
    };
#include "Runtime/GfxDevice/GfxDeviceOps.def"

template<typename Operation>
struct GfxClientOperationResult;
template<typename Result, typename... Parameters>
struct GfxClientOperationResult<Result (GfxDevice::*)(Parameters...)>
{
    using Type = Result;
};

// An operation the client carries no command for: the real device's, on the calling thread,
// while the calling thread owns the device. A display list being recorded cannot hold it (it
// would run now, before what the list recorded, and never in a replay): it is refused there.
// Every operation of the table has its own body today; this guards operations added later.
template<auto Operation>
struct GfxClientForward
{
    template<typename... Args>
    static decltype(auto) Call(GfxDeviceClient& client, GfxDevice& real, Args&&... arguments)
    {
        using Result = typename GfxClientOperationResult<decltype(Operation)>::Type;
        if constexpr (!std::is_reference_v<Result>)
        {
            if (client.IsRecordingDisplayList())
            {
                ErrorStringMsg("%s can't be recorded into a display list: the threaded device has no command for it", GfxClientOperationName<Operation>::kName);
                AssertMsg(false, "an operation without a command was called while a display list is recorded");
                if constexpr (std::is_void_v<Result>)
                    return;
                else
                    return Result{};
            }
        }
        GfxClientOwnershipScope ownership(client);
        return (real.*Operation)(GfxClientRealArgument(std::forward<Args>(arguments))...);
    }
};

// Answers that depend on no recorded state: asked of the real device, also while a display list
// is recorded.
#define GFX_CLIENT_QUERY(operation)                                                               \
    template<>                                                                                   \
    struct GfxClientForward<&GfxDevice::operation>                                               \
    {                                                                                            \
        template<typename... Args>                                                               \
        static decltype(auto) Call(GfxDeviceClient& client, GfxDevice& real, Args&&... arguments) \
        {                                                                                        \
            GfxClientOwnershipScope ownership(client);                                           \
            return real.operation(std::forward<Args>(arguments)...);                             \
        }                                                                                        \
    };
GFX_CLIENT_QUERY(GetBackEndFlag)
GFX_CLIENT_QUERY(GetRenderJobCount)
GFX_CLIENT_QUERY(GetRenderJobMinItemCount)
GFX_CLIENT_QUERY(GetVertexDeclaration)
GFX_CLIENT_QUERY(GetDefaultRenderTextureFormat)
GFX_CLIENT_QUERY(GetDefaultHDRRenderTextureFormat)
// Buffers are the real device's objects from creation on; the staging record a recorded write
// needs is attached at its first write.
GFX_CLIENT_QUERY(CreateBuffer)
GFX_CLIENT_QUERY(CreateDynamicVBOBuffer)
GFX_CLIENT_QUERY(MapDynamicVBOScratch)
GFX_CLIENT_QUERY(BeginBufferWriteWhole)
#undef GFX_CLIENT_QUERY

// An ordinary command: written while recording (published when asked), else the real device's
// operation at once.
template<auto Operation, typename... Args>
void GfxClientRecordOrCall(GfxDeviceClient& client, GfxDevice& real, GfxCommand command, bool publish, const Args&... arguments)
{
    if (!client.IsRecording())
        return (real.*Operation)(arguments...);
    WriteGfxDefaultCommand<Operation>(*client.GetCurrentStream(), command, arguments...);
    if (publish)
        PublishGfxStream(*client.GetCurrentStream());
}

#define GFX_CLIENT_RECORDED(operation, command, before)                                                        \
    template<>                                                                                                  \
    struct GfxClientForward<&GfxDevice::operation>                                                              \
    {                                                                                                           \
        template<typename... Args>                                                                              \
        static void Call(GfxDeviceClient& client, GfxDevice& real, const Args&... arguments)                  \
        {                                                                                                       \
            before;                                                                                             \
            GfxClientRecordOrCall<&GfxDevice::operation>(client, real, GfxCommand::command, false, arguments...); \
        }                                                                                                       \
    };

GFX_CLIENT_RECORDED(SetSRGBWrite, SetSRGBWrite, client.m_SRGBWrite = (arguments, ...))
GFX_CLIENT_RECORDED(SetWireframe, SetWireframe, client.m_Wireframe = (arguments, ...))
GFX_CLIENT_RECORDED(SetMaxBufferedFrames, SetMaxBufferedFrames, client.GfxDevice::SetMaxBufferedFrames(arguments...))
GFX_CLIENT_RECORDED(BlendBarrier, BlendBarrier, (void)0)
// An unchanged value writes nothing.
GFX_CLIENT_RECORDED(SetInvertProjectionMatrix, SetInvertProjectionMatrix,
                    if (client.m_State.invertProjectionMatrix == (arguments, ...)) return; client.GfxDevice::SetInvertProjectionMatrix(arguments...))
GFX_CLIENT_RECORDED(SetStereoActiveEye, SetStereoActiveEye,
                    if (client.m_State.stereoEyeMask == (arguments, ...)) return; client.GfxDevice::SetStereoActiveEye(arguments...))
GFX_CLIENT_RECORDED(SetUserBackfaceMode, SetUserBackfaceMode, (client.m_State.userBackfaceMode = (arguments, ...), client.m_State.stateDirty = true))
GFX_CLIENT_RECORDED(SetForceCullMode, SetForceCullMode, (client.m_State.forcedCullMode = (arguments, ...), client.m_State.stateDirty = true))
GFX_CLIENT_RECORDED(SetWorldMatrix, SetWorldMatrix, client.GfxDevice::SetWorldMatrix(arguments...))
// The base operations run on the client first; the eye matrices they set go through the
// client's SetStereoMatrix, so their commands precede this one.
GFX_CLIENT_RECORDED(SetViewMatrix, SetViewMatrix, client.GfxDevice::SetViewMatrix(arguments...))
GFX_CLIENT_RECORDED(SetProjectionMatrix, SetProjectionMatrix, client.GfxDevice::SetProjectionMatrix(arguments...))
GFX_CLIENT_RECORDED(UpdateViewProjectionMatrix, UpdateViewProjectionMatrix, client.GfxDevice::UpdateViewProjectionMatrix())
GFX_CLIENT_RECORDED(UpdateStereoViewProjection, UpdateStereoViewProjection, client.GfxDevice::UpdateStereoViewProjection(arguments...))
GFX_CLIENT_RECORDED(SetStereoMatrix, SetStereoMatrix, client.GfxDevice::SetStereoMatrix(arguments...))
GFX_CLIENT_RECORDED(SetStereoEyeVector, SetStereoEyeVector, client.GfxDevice::SetStereoEyeVector(arguments...))
GFX_CLIENT_RECORDED(SetStereoEyeVectors, SetStereoEyeVectors, (void)0)
GFX_CLIENT_RECORDED(SaveStereoConstants, SaveStereoConstants, (void)0)
GFX_CLIENT_RECORDED(RestoreStereoConstants, RestoreStereoConstants, (void)0)
GFX_CLIENT_RECORDED(SetNormalizationBackface, SetNormalizationBackface, (void)0)
GFX_CLIENT_RECORDED(SetViewport, SetViewport, client.m_Viewport = (arguments, ...))
GFX_CLIENT_RECORDED(SetScissorRect, SetScissorRect, (client.m_ScissorRect = (arguments, ...), client.m_ScissorEnabled = 1))
GFX_CLIENT_RECORDED(DisableScissor, DisableScissor, client.m_ScissorEnabled = 0)
#undef GFX_CLIENT_RECORDED

template<>
struct GfxClientForward<&GfxDevice::SetBindingIds>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, int32_t first, int32_t second, int32_t third, int32_t tag, const void* data)
    {
        if (!client.m_RecordingFlag)
            return real.SetBindingIds(first, second, third, tag, data);
        WriteGfxBindingIdsCommand(*client.m_CurrentStream, first, second, third, tag, data);
    }
};

template<>
struct GfxClientForward<&GfxDevice::InvalidateState>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        client.GfxDevice::InvalidateState();
        GfxDeviceState& state = client.m_State;
        BuiltinShaderParamValues& builtins = state.builtins;
        state.worldViewMatrix = Matrix4x4f::identity;
        state.worldMatrix = Matrix4x4f::identity;
        state.projectionAsSet = Matrix4x4f::identity;
        builtins.matrices[BuiltinShaderParamValues::kMatrixView] = Matrix4x4f::identity;
        builtins.matrices[BuiltinShaderParamValues::kMatrixProjection] = Matrix4x4f::identity;
        builtins.matrices[BuiltinShaderParamValues::kMatrixViewProjection] = Matrix4x4f::identity;
        builtins.dirty = 1;
        state.worldViewDirty = false;
        if (!client.m_RecordingFlag)
            return real.InvalidateState();
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::InvalidateState);
    }
};

namespace
{
// While statistics are gathered, a clear marks the active surfaces it touches as cleared.
void MarkGfxClientSurfacesCleared(const GfxDeviceClient& client, uint32_t flags)
{
    if ((flags & kGfxClearColor) != 0)
        for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments; ++i)
            if (GfxClientRenderSurface* record = AsGfxClientSurface(client.GetActiveColorSurfaceMirror(i)))
                record->usage = GfxClientRenderSurface::kUsageCleared;
    if ((flags & (kGfxClearDepth | kGfxClearStencil)) != 0)
        if (GfxClientRenderSurface* record = AsGfxClientSurface(client.GetActiveDepthSurfaceMirror()))
            record->usage = GfxClientRenderSurface::kUsageCleared;
}
}

template<>
struct GfxClientForward<&GfxDevice::Clear>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, uint32_t flags, const float color[4], float depth, int32_t stencil)
    {
        if (client.m_Stats.gathering != 0)
            MarkGfxClientSurfacesCleared(client, flags);
        if (!client.m_RecordingFlag)
            return real.Clear(flags, color, depth, stencil);
        GfxClearPayload payload;
        payload.flags = flags;
        if (color != nullptr)
            std::memcpy(payload.color, color, sizeof(payload.color));
        payload.depth = depth;
        payload.stencil = stencil;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::Clear);
        WriteGfxItem(*client.m_CurrentStream, payload);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SetStencilRef>
{
    // Reaches the real device only with a later SetStencilState.
    static void Call(GfxDeviceClient& client, GfxDevice&, int32_t stencilRef)
    {
        client.GfxDevice::SetStencilRef(stencilRef);
        client.GetCurrentContext().stencilRef = stencilRef;
    }
};

// Render state objects: the client's record at once; the real object is made by whoever owns
// the device, before any binding of the record is read.
template<typename DeviceState, GfxCommand Command>
struct GfxClientCreateState
{
    template<typename Description, typename Create>
    static DeviceState* Call(GfxDeviceClient& client, GfxClientStateCache<DeviceState>& cache, const Description& description, Create create)
    {
        bool created = false;
        GfxClientStateRecord<DeviceState>* record = cache.Find(description, created);
        if (!created)
            return record;
        if (!client.IsRecording())
        {
            record->real.store(create(description), std::memory_order_release);
            return record;
        }
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        WriteGfxCommand(stream, Command);
        WriteGfxItem(stream, record);
        PublishGfxStream(stream);
        return record;
    }
};

#define GFX_CLIENT_STATE(kind, cacheName)                                                                                  \
    template<>                                                                                                            \
    struct GfxClientForward<&GfxDevice::Create##kind##State>                                                              \
    {                                                                                                                     \
        static Device##kind##State* Call(GfxDeviceClient& client, GfxDevice& real, const Gfx##kind##State& description)   \
        {                                                                                                                 \
            return GfxClientCreateState<Device##kind##State, GfxCommand::Create##kind##State>::Call(                     \
                client, client.m_StateCaches.cacheName, description,                                                      \
                [&real](const Gfx##kind##State& d) { return real.Create##kind##State(d); });                              \
        }                                                                                                                 \
    };
GFX_CLIENT_STATE(Blend, blend)
GFX_CLIENT_STATE(Depth, depth)
GFX_CLIENT_STATE(Stencil, stencil)
GFX_CLIENT_STATE(Raster, raster)
#undef GFX_CLIENT_STATE

#define GFX_CLIENT_BIND_STATE(kind)                                                                     \
    template<>                                                                                         \
    struct GfxClientForward<&GfxDevice::Set##kind##State>                                              \
    {                                                                                                  \
        static void Call(GfxDeviceClient& client, GfxDevice& real, const Device##kind##State* state)   \
        {                                                                                              \
            if (!client.m_RecordingFlag)                                                               \
                return real.Set##kind##State(GfxRealStateOf(state));                                   \
            WriteGfxCommand(*client.m_CurrentStream, GfxCommand::Set##kind##State);                    \
            WriteGfxItem(*client.m_CurrentStream, state);                                              \
        }                                                                                              \
    };
GFX_CLIENT_BIND_STATE(Blend)
GFX_CLIENT_BIND_STATE(Depth)
GFX_CLIENT_BIND_STATE(Raster)
#undef GFX_CLIENT_BIND_STATE

template<>
struct GfxClientForward<&GfxDevice::SetStencilState>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, const DeviceStencilState* state, int32_t stencilRef)
    {
        client.GfxDevice::SetStencilRef(stencilRef);
        client.GetCurrentContext().stencilRef = stencilRef;
        if (!client.m_RecordingFlag)
            return real.SetStencilState(GfxRealStateOf(state), stencilRef);
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::SetStencilState);
        WriteGfxItem(*client.m_CurrentStream, state);
        WriteGfxItem(*client.m_CurrentStream, stencilRef);
    }
};

// Transforms: the base operations on the client's own copy, so getters never wait.
template<>
struct GfxClientForward<&GfxDevice::SetWorldMatrixAndType>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, const Matrix4x4f& matrix, int32_t type) { client.GfxDevice::SetWorldMatrixAndType(matrix, type); }
};

template<>
struct GfxClientForward<&GfxDevice::GetStereoMatrix>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, int32_t eye, int32_t kind, Matrix4x4f& matrix) { client.GfxDevice::GetStereoMatrix(eye, kind, matrix); }
};

template<>
struct GfxClientForward<&GfxDevice::CalculateDeviceProjectionMatrix>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, Matrix4x4f& matrix, bool clipDepthMinusOneToOne, bool invertY)
    {
        client.GfxDevice::CalculateDeviceProjectionMatrix(matrix, clipDepthMinusOneToOne, invertY);
    }
};

#define GFX_CLIENT_OWN_MATRIX(name)                                                                       \
    template<>                                                                                           \
    struct GfxClientForward<&GfxDevice::name>                                                            \
    {                                                                                                    \
        static const Matrix4x4f& Call(GfxDeviceClient& client, GfxDevice&) { return client.GfxDevice::name(); } \
    };
GFX_CLIENT_OWN_MATRIX(GetWorldViewMatrix)
GFX_CLIENT_OWN_MATRIX(GetWorldMatrix)
GFX_CLIENT_OWN_MATRIX(GetViewMatrix)
GFX_CLIENT_OWN_MATRIX(GetProjectionMatrix)
GFX_CLIENT_OWN_MATRIX(GetDeviceProjectionMatrix)
#undef GFX_CLIENT_OWN_MATRIX

template<>
struct GfxClientForward<&GfxDevice::GetSRGBWrite>
{
    static bool Call(GfxDeviceClient& client, GfxDevice&) { return client.m_SRGBWrite; }
};

template<>
struct GfxClientForward<&GfxDevice::GetWireframe>
{
    static bool Call(GfxDeviceClient& client, GfxDevice&) { return client.m_Wireframe; }
};

template<>
struct GfxClientForward<&GfxDevice::GetViewport>
{
    static RectInt Call(GfxDeviceClient& client, GfxDevice&) { return client.m_Viewport; }
};

template<>
struct GfxClientForward<&GfxDevice::GetCurrentViewport>
{
    static RectInt Call(GfxDeviceClient& client, GfxDevice&) { return client.GetViewport(); }
};

template<>
struct GfxClientForward<&GfxDevice::IsScissorEnabled>
{
    static bool Call(GfxDeviceClient& client, GfxDevice&) { return client.m_ScissorEnabled == 1; }
};

template<>
struct GfxClientForward<&GfxDevice::GetScissorRect>
{
    static RectInt Call(GfxDeviceClient& client, GfxDevice&) { return client.m_ScissorRect; }
};


// ---------------------------------------------------------------------------------------------
// Frames and present

template<>
struct GfxClientForward<&GfxDevice::IsThreadable>
{
    static bool Call(GfxDeviceClient& client, GfxDevice& real) { return client.m_WorkerFlag || real.IsThreadable(); }
};

template<>
struct GfxClientForward<&GfxDevice::FinishFrameWork>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!client.m_RecordingFlag)
            return real.FinishFrameWork();
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::FinishFrameWork);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::BeginFrame>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        client.m_State.insideFrame = true;
        client.m_State.stateDirty = true;
        if (client.m_RecordingFlag)
        {
            // The main thread records frame N+1 only after the render thread presented frame N,
            // unless the VR module paces frames itself.
            IVRModule* vr = GetVRModule();
            if (vr == nullptr || (vr->GetFramePacing() & 1) == 0)
            {
                SyncGfxDeviceJobsAtPoint(kGfxJobsSyncPointWaitForPresent);
                if (client.m_PresentPending)
                {
                    client.m_Worker->WaitForPresent();
                    client.m_PresentPending = false;
                }
            }
            WriteGfxCommand(*client.m_CurrentStream, GfxCommand::BeginFrame);
            // The render thread owns the real device: its answer is not read from here.
            return;
        }
        real.BeginFrame();
        client.m_BeginFrameResult = real.GetBeginFrameResult();
    }
};

template<>
struct GfxClientForward<&GfxDevice::EndFrame>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!client.m_State.insideFrame)
            return;
        client.m_State.insideFrame = false;
        client.m_State.stateDirty = true;
        if (client.m_RecordingFlag)
            WriteGfxCommand(*client.m_CurrentStream, GfxCommand::EndFrame);
        else
            real.EndFrame();
    }
};

template<>
struct GfxClientForward<&GfxDevice::InvokeOnMainAndRenderThread>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, GfxDeviceThreadFunction function)
    {
        if (!client.m_RecordingFlag)
        {
            if (function != nullptr)
                function(client, 1);
            return;
        }
        if (function != nullptr)
            function(client, 0);
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::InvokeOnMainAndRenderThread);
        WriteGfxItem(*client.m_CurrentStream, function);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::PresentFrame>
{
    static void Call(GfxDeviceClient& client, GfxDevice&) { client.PresentFrameForwarded(-1); }
};

template<>
struct GfxClientForward<&GfxDevice::PresentFrameForwarded>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real, int32_t argument)
    {
        if (!client.m_RecordingFlag)
            return real.PresentFrameForwarded(argument);
        GfxPresentPayload payload;
        payload.signal = client.m_PresentPending ? 0 : 1;
        client.m_PresentPending = true;
        payload.argument = argument;
        payload.counter = ++client.m_PresentCounter;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::PresentFrame);
        WriteGfxItem(*client.m_CurrentStream, payload);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::IsValidState>
{
    static bool Call(GfxDeviceClient&, GfxDevice& real) { return real.IsValidState(); }
};

template<>
struct GfxClientForward<&GfxDevice::HandleInvalidState>
{
    static bool Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (client.IsValidState())
            return true;
        EndOfFrameGfxDeviceCleanup(client);
        const bool insideFrame = client.IsInsideFrame();
        if (insideFrame)
            client.EndFrame();
        client.AcquireThreadOwnership();
        const bool handled = real.HandleInvalidState();
        client.ReleaseThreadOwnership();
        if (insideFrame && handled)
            client.BeginFrame();
        return handled;
    }
};

template<>
struct GfxClientForward<&GfxDevice::Flush>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!client.m_RecordingFlag)
            return real.Flush();
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::Flush);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::Finish>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (client.RefuseSynchronousWhileRecording("Finish"))
            return;
        if (!client.m_RecordingFlag)
            return real.Finish();
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::Finish);
        client.WriteSynchronous();
    }
};

// ---------------------------------------------------------------------------------------------
// CPU fences and thread ownership

template<>
struct GfxClientForward<&GfxDevice::InsertCPUFence>
{
    static uint32_t Call(GfxDeviceClient& client, GfxDevice&)
    {
        if (!client.m_WorkerFlag)
            return 0;
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::InsertCPUFence);
        PublishGfxStream(*client.m_CurrentStream);
        client.m_LastCPUFence = NextGfxCPUFence(client.m_LastCPUFence);
        return client.m_LastCPUFence;
    }
};

template<>
struct GfxClientForward<&GfxDevice::HasCPUFencePassed>
{
    static bool Call(GfxDeviceClient& client, GfxDevice&, uint32_t fence)
    {
        return !client.m_WorkerFlag || client.m_Worker->HasCPUFencePassed(fence);
    }
};

template<>
struct GfxClientForward<&GfxDevice::WaitOnCPUFence>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, uint32_t fence)
    {
        if (!client.m_WorkerFlag)
            return;
        if (IsGfxCPUFenceAhead(fence, client.m_LastCPUFence))
        {
            ErrorString("CPU fence is invalid or very old!");
            return;
        }
        client.m_Worker->WaitOnCPUFence(fence);
    }
};

template<>
struct GfxClientForward<&GfxDevice::AcquireThreadOwnership>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!client.m_WorkerFlag)
            return;
        if (client.m_ThreadOwnershipCount++ > 0)
            return;
        WriteGfxCommand(*client.m_MainStream, GfxCommand::WorkerReleaseDevice);
        client.WriteSynchronous();
        // The device learns its new thread before it is handed over.
        SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
        real.AcquireThreadOwnership();
        client.m_RecordingFlag = false;
    }
};

template<>
struct GfxClientForward<&GfxDevice::ReleaseThreadOwnership>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!client.m_WorkerFlag)
            return;
        if (--client.m_ThreadOwnershipCount > 0)
            return;
        // The holder may have switched the real device's back buffer directly (the display code
        // does): read it while the device is still this thread's.
        client.m_BackBufferColorSurface = real.GetBackBufferColorSurface(0);
        client.m_BackBufferDepthSurface = real.GetBackBufferDepthSurface();
        real.ReleaseThreadOwnership();
        client.m_RecordingFlag = true;
        // Commands streamed meanwhile may now run on the render thread.
        client.m_Worker->SignalDeviceReturned();
        WriteGfxCommand(*client.m_MainStream, GfxCommand::WorkerAcquireDevice);
        client.WriteSynchronous();
    }
};

// ---------------------------------------------------------------------------------------------
// Device events, back buffers and state

template<>
struct GfxClientForward<&GfxDevice::InvokeDeviceEventCallbacks>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!client.m_RecordingFlag)
            return real.InvokeDeviceEventCallbacks();
        const dynamic_array<GfxDeviceEventCallback>& callbacks = client.m_DeviceEventCallbacks;
        if (callbacks.empty())
            return;
        for (GfxDeviceEventCallback callback : callbacks)
            callback(client, 0);
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::InvokeDeviceEventCallbacks);
        WriteGfxItem(*client.m_CurrentStream, uint64_t(callbacks.size()));
        for (GfxDeviceEventCallback callback : callbacks)
            WriteGfxItem(*client.m_CurrentStream, callback);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

template<>
struct GfxClientForward<&GfxDevice::IsBackEndReady>
{
    static bool Call(GfxDeviceClient&, GfxDevice& real) { return real.IsBackEndReady(); }
};

template<>
struct GfxClientForward<&GfxDevice::GetBeginFrameResult>
{
    static int32_t Call(GfxDeviceClient& client, GfxDevice&) { return client.m_BeginFrameResult; }
};

template<>
struct GfxClientForward<&GfxDevice::QueryBackEndValue>
{
    static int32_t Call(GfxDeviceClient& client, GfxDevice&) { return client.GfxDevice::QueryBackEndValue(); }
};

template<>
struct GfxClientForward<&GfxDevice::SetBackBufferForDisplay>
{
    static bool Call(GfxDeviceClient& client, GfxDevice& real, int32_t displayIndex)
    {
        if (!client.m_RecordingFlag)
        {
            real.SetBackBufferForDisplay(displayIndex);
            client.m_BackBufferColorSurface = real.GetBackBufferColorSurface(0);
            client.m_BackBufferDepthSurface = real.GetBackBufferDepthSurface();
            return true;
        }
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::SetBackBufferForDisplay);
        WriteGfxItem(*client.m_CurrentStream, displayIndex);
        WriteGfxItem(*client.m_CurrentStream, client.m_BackBufferColorSurface);
        WriteGfxItem(*client.m_CurrentStream, client.m_BackBufferDepthSurface);
        PublishGfxStream(*client.m_CurrentStream);
        return true;
    }
};

template<>
struct GfxClientForward<&GfxDevice::SaveDeviceState>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, GfxDeviceState& state) { client.GfxDevice::SaveDeviceState(state); }
};

template<>
struct GfxClientForward<&GfxDevice::RestoreDeviceState>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, const GfxDeviceState& state) { client.GfxDevice::RestoreDeviceState(state); }
};

template<>
struct GfxClientForward<&GfxDevice::CopyStateFrom>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, GfxDevice& other)
    {
        if (&other == &client)
            return;
        client.GfxDevice::CopyStateFrom(other);
        client.m_ActiveSetup = RenderTargetSetup();
        client.m_ActiveColor = nullptr;
        client.m_ActiveDepth = nullptr;
        std::fill(std::begin(client.m_ActiveColorSurfaces), std::end(client.m_ActiveColorSurfaces), nullptr);
        client.m_ActiveDepthSurface = nullptr;
        client.m_ActiveColorCount = 0;
        if (other.IsThreadedClient())
            client.m_SRGBWrite = static_cast<GfxDeviceClient&>(other).m_SRGBWrite;
    }
};

template<>
struct GfxClientForward<&GfxDevice::OnRealDeviceThreadChanged>
{
    static void Call(GfxDeviceClient&, GfxDevice&, ThreadId) {}
};

template<>
struct GfxClientForward<&GfxDevice::GetDefaultJobsSyncPoint>
{
    static GfxJobsSyncPoint Call(GfxDeviceClient&, GfxDevice& real) { return real.GetDefaultJobsSyncPoint(); }
};

template<>
struct GfxClientForward<&GfxDevice::ExecuteAsync>
{
    static void Call(GfxDeviceClient& client, GfxDevice&, int32_t count, GfxAsyncCommandFunction function, GfxAsyncCommandArgs** arguments, void* userData, JobGroupHandle& fence)
    {
        client.GfxDevice::ExecuteAsync(count, function, arguments, userData, fence);
    }
};

// ---------------------------------------------------------------------------------------------
// Frame statistics

template<>
struct GfxClientForward<&GfxDevice::BeginFrameStats>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        client.m_Stats.gathering = 1;
        client.m_Stats.timerStart = GetTimeSinceStartup();
        if (!client.m_RecordingFlag)
            return real.BeginFrameStats();
        ResetGfxMainThreadWaitNanoseconds();
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::BeginFrameStats);
    }
};

template<>
struct GfxClientForward<&GfxDevice::EndFrameStats>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        client.m_Stats.gathering = 0;
        client.m_Stats.mainThreadTime += float(GetTimeSinceStartup() - client.m_Stats.timerStart);
        if (!client.m_RecordingFlag)
            return real.EndFrameStats();
        client.m_Stats.mainThreadTime -= float(double(GetGfxMainThreadWaitNanoseconds()) * 1e-9);
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::EndFrameStats);
    }
};

template<>
struct GfxClientForward<&GfxDevice::SyncFrameStats>
{
    static void Call(GfxDeviceClient& client, GfxDevice& real)
    {
        if (!client.m_WorkerFlag)
        {
            client.m_Stats = real.GetFrameStats();
            return;
        }
        client.m_Worker->CopyFrameStats(client.m_Stats);
        WriteGfxCommand(*client.m_CurrentStream, GfxCommand::SyncFrameStats);
        PublishGfxStream(*client.m_CurrentStream);
    }
};

// ---------------------------------------------------------------------------------------------
// GPU programs

template<>
struct GfxClientForward<&GfxDevice::CreateGpuProgram>
{
    static GpuProgram* Call(GfxDeviceClient& client, GfxDevice& real, int32_t programType, const uint8_t* blob, size_t blobSize, CreateGpuProgramOutput* output)
    {
        if (!client.m_WorkerFlag || IsRealGfxDeviceThread())
            return real.CreateGpuProgram(programType, blob, blobSize, output);
        GfxProgramRequest request;
        request.programType = programType;
        request.blob = blob;
        request.blobSize = blobSize;
        request.output = output;
        client.m_Worker->QueueProgramRequest(&request);
        WriteGfxCommand(*client.m_MainStream, GfxCommand::CreateGpuProgram);
        PublishGfxStream(*client.m_MainStream);
        request.done.WaitForSignal();
        return request.result;
    }
};

// ---------------------------------------------------------------------------------------------
// Textures, buffers and draws

#include "Runtime/GfxDevice/threaded/GfxDeviceClientResources.h"

// ---------------------------------------------------------------------------------------------
// Readback, compute, immediate mode, pixels, stereo, asynchronous work and shared data

#include "Runtime/GfxDevice/threaded/GfxDeviceClientOperations.h"

// ---------------------------------------------------------------------------------------------
// Render surfaces, targets and passes

#include "Runtime/GfxDevice/threaded/GfxDeviceClientSurfaces.h"

// ---------------------------------------------------------------------------------------------
// The client object

namespace
{
// The main ring of a client with its own render thread. Most commands publish nothing, so a
// writer short of room shows the worker what it has written before it waits: the worker then
// drains while the writer waits, rather than both waiting until the writer would sleep.
class GfxClientMainStream final : public ThreadedStreamBuffer
{
public:
    using ThreadedStreamBuffer::ThreadedStreamBuffer;

protected:
    Range HandleWriteOverflow(Range range) override
    {
        if (GetCommittedPosition() != GetWriteOffset() + GetWriteBase())
            WriteSubmitData();
        return ThreadedStreamBuffer::HandleWriteOverflow(range);
    }
};
}

GfxDeviceClient::GfxDeviceClient(MemLabelId label, bool externalWorker, uint32_t mainStreamSize, GfxDeviceWorker* worker)
    : GfxDevice(label)
    , m_ExternalWorker(externalWorker)
{
    m_WorkerFlag = m_RecordingFlag = GetGfxThreadingMode() != kGfxThreadingModeNonThreadedClient;
    m_IsThreadedClient = true;
    if (m_WorkerFlag)
    {
        if (m_ExternalWorker)
            m_MainStream = KESTU_NEW(ThreadedStreamBuffer, MemLabelIdentifier::GfxThread, label);
        else
            m_MainStream = KESTU_NEW(GfxClientMainStream, MemLabelIdentifier::GfxThread, label);
        m_MainStream->Create(ThreadedStreamBuffer::kModeThreaded, mainStreamSize);
        if (!m_ExternalWorker)
        {
            m_MainStream->SetWriterWaitNotification(&GfxClientWriterWaitNotification);
            SetGfxClientWaitStream(m_MainStream);
        }
    }
    m_RecordingStream = KESTU_NEW(ThreadedStreamBuffer, MemLabelIdentifier::GfxThread, label);
    m_RecordingStream->Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentStream = m_MainStream;
    m_Contexts[0].stream = m_MainStream;
    m_Worker = worker != nullptr ? worker : KESTU_NEW(GfxDeviceWorker, MemLabelIdentifier::GfxThread, m_MainStream);
    m_DynamicVBO = KESTU_NEW(ThreadedDynamicVBO, label, *this);
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_WorkerFlag && !m_ExternalWorker && m_RealDevice != nullptr)
    {
        // Commands streamed while the main thread still holds the device must not wait for it.
        if (m_ThreadOwnershipCount > 0)
            m_Worker->SignalDeviceReturned();
        WriteGfxCommand(*m_MainStream, GfxCommand::Quit);
        WriteSynchronous();
    }
    if (!m_ExternalWorker)
    {
        KESTU_DELETE(m_Worker, MemLabelIdentifier::GfxThread);
        m_Worker = nullptr;
    }
    else if (m_RealDevice != nullptr && IsRealGfxDeviceCreated() && GetRealGfxDevice() == m_RealDevice)
    {
        DestroyRealGfxDevice();
    }
    if (m_MainStream != nullptr)
    {
        if (!m_ExternalWorker)
            SetGfxClientWaitStream(nullptr);
        KESTU_DELETE(m_MainStream, MemLabelIdentifier::GfxThread);
    }
    KESTU_DELETE(m_RecordingStream, MemLabelIdentifier::GfxThread);
    m_RealDevice = nullptr;
}

void GfxDeviceClient::SetRealDevice(GfxDevice* real)
{
    m_RealDevice = real;
    if (real == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        m_BeginFrameResult = 0;
        return;
    }
    m_Renderer = real->GetRenderer();
    m_MaxBufferedFrames = real->GetMaxBufferedFrames();
    m_BeginFrameResult = real->GetBeginFrameResult();
    m_BackBufferColorSurface = real->GetBackBufferColorSurface(0);
    m_BackBufferDepthSurface = real->GetBackBufferDepthSurface();
}

void GfxDeviceClient::WriteSynchronous()
{
    PublishGfxStream(*m_MainStream);
    m_MainStream->SendWriteSignal();
    m_Worker->WaitForCommandDone();
}

void GfxDeviceClient::WriteBufferData(const void* data, uint32_t size, bool pointerOnly)
{
    WriteGfxBufferData(*m_CurrentStream, data, size, pointerOnly);
}

void GfxDeviceClient::StopWorkerAndAcquireDevice()
{
    if (!m_WorkerFlag || m_ExternalWorker || m_RealDevice == nullptr)
        return;
    WriteGfxCommand(*m_MainStream, GfxCommand::WorkerReleaseDevice);
    WriteSynchronous();
    WriteGfxCommand(*m_MainStream, GfxCommand::Quit);
    WriteSynchronous();
    m_Worker->StopThread();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDevice(m_RealDevice);
    SetRealGfxDeviceThread(Thread::GetCurrentThreadID());
    m_WorkerFlag = false;
    m_RecordingFlag = false;
}

#define GFX_CLIENT_FORWARD_ARGUMENTS(...) __VA_OPT__(, ) __VA_ARGS__
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments)                                                          \
    result GfxDeviceClient::name parameters                                                                               \
    {                                                                                                                     \
        return GfxClientForward<static_cast<result(GfxDevice::*) parameters>(&GfxDevice::name)>::Call(                    \
            *this, *m_RealDevice GFX_CLIENT_FORWARD_ARGUMENTS arguments);                                                  \
    }
#include "Runtime/GfxDevice/GfxDeviceOps.def"
#undef GFX_CLIENT_FORWARD_ARGUMENTS
