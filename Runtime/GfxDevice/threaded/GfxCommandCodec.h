// The payloads of the ordinary commands whose worker side is the default one: the arguments of
// the device operation, in order, each as one stream item (decayed: a const reference travels as
// its value). The client writes them with WriteGfxDefaultCommand, the worker reads them back and
// calls the same operation on the real device.
#pragma once
#include <tuple>
#include <type_traits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

// The commands carried this way: (command, operation).
#define GFX_DEFAULT_COMMANDS(X)                      \
    X(InvalidateState, InvalidateState)              \
    X(SetSRGBWrite, SetSRGBWrite)                    \
    X(SetWireframe, SetWireframe)                    \
    X(SetWorldMatrix, SetWorldMatrix)                \
    X(SetNormalizationBackface, SetNormalizationBackface) \
    X(SetViewport, SetViewport)                      \
    X(SetScissorRect, SetScissorRect)                \
    X(DisableScissor, DisableScissor)                \
    X(SetMaxBufferedFrames, SetMaxBufferedFrames)    \
    X(SetInvertProjectionMatrix, SetInvertProjectionMatrix) \
    X(BlendBarrier, BlendBarrier)                    \
    X(SetUserBackfaceMode, SetUserBackfaceMode)      \
    X(SetForceCullMode, SetForceCullMode)            \
    X(SetViewMatrix, SetViewMatrix)                  \
    X(SetProjectionMatrix, SetProjectionMatrix)      \
    X(UpdateViewProjectionMatrix, UpdateViewProjectionMatrix) \
    X(UpdateStereoViewProjection, UpdateStereoViewProjection) \
    X(SetStereoMatrix, SetStereoMatrix)              \
    X(SetStereoEyeVector, SetStereoEyeVector)        \
    X(SetStereoEyeVectors, SetStereoEyeVectors)      \
    X(SetBindingIds, SetBindingIds)                  \
    X(SetStereoActiveEye, SetStereoActiveEye)        \
    X(SaveStereoConstants, SaveStereoConstants)      \
    X(RestoreStereoConstants, RestoreStereoConstants) \
    X(FinishFrameWork, FinishFrameWork)              \
    X(BeginFrame, BeginFrame)                        \
    X(EndFrame, EndFrame)

template<typename Operation>
struct GfxOperationPayload;

template<typename... Arguments>
struct GfxOperationPayload<void (GfxDevice::*)(Arguments...)>
{
    using Tuple = std::tuple<std::decay_t<Arguments>...>;

    static void Write(ThreadedStreamBuffer& stream, const std::decay_t<Arguments>&... arguments)
    {
        (WriteGfxItem(stream, arguments), ...);
    }

    template<auto Operation>
    static void Run(GfxDevice& device, ThreadedStreamBuffer& stream)
    {
        // Braced initialisation reads the items left to right.
        Tuple payload{ReadGfxItem<std::decay_t<Arguments>>(stream)...};
        std::apply([&device](auto&... values) { (device.*Operation)(values...); }, payload);
    }
};

template<auto Operation, typename... Arguments>
void WriteGfxDefaultCommand(ThreadedStreamBuffer& stream, GfxCommand command, const Arguments&... arguments)
{
    WriteGfxCommand(stream, command);
    GfxOperationPayload<decltype(Operation)>::Write(stream, arguments...);
}

template<auto Operation>
void RunGfxDefaultCommand(GfxDevice& device, ThreadedStreamBuffer& stream)
{
    GfxOperationPayload<decltype(Operation)>::template Run<Operation>(device, stream);
}

// The payload of GfxCommand::PresentFrame.
struct GfxPresentPayload
{
    // 1 for the first present after the client last waited for one: the worker then signals.
    uint8_t signal = 0;
    uint8_t padding[3] = {};
    // -1 for a plain PresentFrame.
    int32_t argument = -1;
    int32_t counter = 0;
};
static_assert(sizeof(GfxPresentPayload) == 12, "the present payload is 12 bytes");
