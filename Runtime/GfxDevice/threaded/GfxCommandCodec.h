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
    X(SetStereoActiveEye, SetStereoActiveEye)        \
    X(SaveStereoConstants, SaveStereoConstants)      \
    X(RestoreStereoConstants, RestoreStereoConstants) \
    X(FinishFrameWork, FinishFrameWork)              \
    X(BeginFrame, BeginFrame)                        \
    X(EndFrame, EndFrame)

// How the worker holds one argument: large records passed by const reference are used in place
// inside the stream (they stay valid until the read position is published, after the call);
// everything else is copied out.
template<typename Argument>
struct GfxPayloadArgument
{
    using Value = std::decay_t<Argument>;
    static constexpr bool kInPlace = std::is_reference_v<Argument> && std::is_const_v<std::remove_reference_t<Argument>> &&
                                     sizeof(Value) >= 16 && alignof(Value) <= GfxStreamItemAlignment<Value>();
    using Held = std::conditional_t<kInPlace, const Value&, Value>;

    static Held Read(ThreadedStreamBuffer& stream)
    {
        if constexpr (kInPlace)
        {
            static const Value s_Empty{};
            const void* source = stream.GetReadPointer(GfxStreamItemSize<Value>(), GfxStreamItemAlignment<Value>());
            return source != nullptr ? *static_cast<const Value*>(source) : s_Empty;
        }
        else
        {
            return ReadGfxItem<Value>(stream);
        }
    }
};

template<typename Operation>
struct GfxOperationPayload;

// An operation's answer, when it has one, is the client's to give: the worker drops the real one.
template<typename Result, typename... Arguments>
struct GfxOperationPayload<Result (GfxDevice::*)(Arguments...)>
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
        std::tuple<typename GfxPayloadArgument<Arguments>::Held...> payload{GfxPayloadArgument<Arguments>::Read(stream)...};
        std::apply([&device](auto&... values) { (void)(device.*Operation)(values...); }, payload);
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

// The payload of GfxCommand::SetBindingIds: one 24-byte record, 8-aligned. The record names the
// three ids and the pointer; the tag that qualifies the ids travels in the 32-bit slot between
// them, which the record otherwise leaves free.
struct GfxBindingIdsPayload
{
    int32_t first;
    int32_t second;
    int32_t third;
    int32_t tag;
    const void* data;
};
static_assert(sizeof(GfxBindingIdsPayload) == 24 && alignof(GfxBindingIdsPayload) == 8, "the binding-ids record is 24 bytes, 8-aligned");

inline void WriteGfxBindingIdsCommand(ThreadedStreamBuffer& stream, int32_t first, int32_t second, int32_t third, int32_t tag, const void* data)
{
    WriteGfxCommand(stream, GfxCommand::SetBindingIds);
    WriteGfxItem(stream, GfxBindingIdsPayload{first, second, third, tag, data});
}

inline void RunGfxBindingIdsCommand(GfxDevice& device, ThreadedStreamBuffer& stream)
{
    const GfxBindingIdsPayload p = ReadGfxItem<GfxBindingIdsPayload>(stream);
    device.SetBindingIds(p.first, p.second, p.third, p.tag, p.data);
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
