#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A harmless argument of the parameter's type: zero or null, or an object that lives for the
// test (out-pointers point at room for a few records; the device itself for a device).
template<typename Parameter>
decltype(auto) ArgumentFor(GfxDeviceRecorder& recorder)
{
    using Plain = std::remove_cv_t<std::remove_reference_t<Parameter>>;
    if constexpr (std::is_same_v<Plain, GfxDevice>)
        return static_cast<GfxDevice&>(recorder);
    else if constexpr (std::is_lvalue_reference_v<Parameter>)
    {
        static Plain storage{};
        return static_cast<Parameter>(storage);
    }
    else if constexpr (std::is_pointer_v<Plain> && std::is_pointer_v<std::remove_pointer_t<Plain>>)
    {
        static std::remove_cv_t<std::remove_pointer_t<Plain>> room[8] = {};
        return static_cast<Plain>(room);
    }
    else
        return Plain{};
}

// The vtable slot a pointer to a virtual member names (the ABI stores slot offset + 1).
template<typename Operation>
size_t SlotOf(Operation operation)
{
    static_assert(sizeof(Operation) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    std::memcpy(words, &operation, sizeof(words));
    return (words[0] - 1) / sizeof(void*);
}

template<typename Operation>
struct CallWithArguments;

template<typename Result, typename... Parameters>
struct CallWithArguments<Result (GfxDevice::*)(Parameters...)>
{
    static void Call(GfxDeviceRecorder& recorder, Result (GfxDevice::*operation)(Parameters...))
    {
        GfxDevice& device = recorder;
        (device.*operation)(ArgumentFor<Parameters>(recorder)...);
    }
};
}

TEST(GfxDeviceRecorder, SelfCheck)
{
    // Every row of the operation table is an operation of GfxDevice (the expansion names each
    // one), callable on the recorder, which logs its canonical line.
    GfxDeviceRecorder recorder;
    LogCollector quiet(LogCollector::kQuietConsole);
    size_t row = 0;
#define GFX_DEVICE_OP(kind, result, name, parameters, arguments)                                              \
    {                                                                                                         \
        recorder.ClearLines();                                                                                \
        constexpr auto operation = static_cast<result(GfxDevice::*) parameters>(&GfxDevice::name);            \
        CallWithArguments<std::remove_const_t<decltype(operation)>>::Call(recorder, operation);                              \
        ASSERT_FALSE(recorder.GetLines().empty()) << #name;                                                   \
        EXPECT_EQ(std::string(#name) + "(", recorder.GetLines().front().substr(0, sizeof(#name))) << #name;  \
        EXPECT_STREQ(#name, GetGfxDeviceOperationNames()[row]);                                               \
        EXPECT_EQ(row + 2, SlotOf(operation)) << #name << ": the header declares it out of the table's order"; \
        ++row;                                                                                                \
    }
#include "Runtime/GfxDevice/GfxDeviceOps.def"
    // Slots 0 and 1 are the destructors: 280 slots.
    EXPECT_EQ(278u, row);
    EXPECT_EQ(278u, GetGfxDeviceOperationCount());
    const std::set<std::string> names(GetGfxDeviceOperationNames(), GetGfxDeviceOperationNames() + GetGfxDeviceOperationCount());
    EXPECT_EQ(278u, names.size()) << "one name per operation";
    EXPECT_EQ(0u, recorder.GetThreadViolations());
}

TEST(GfxDeviceRecorder, LinesNameHandlesBitPatternsAndWrittenArguments)
{
    GfxDeviceRecorder recorder;
    GfxBufferDesc desc;
    desc.size = 8;
    GfxBuffer* buffer = recorder.CreateBuffer(desc);
    recorder.SetGlobalDepthBias(1.0f, -2.0f);
    float bias, slope;
    recorder.GetGlobalDepthBias(bias, slope);
    recorder.BeginBufferWrite(buffer, 0, 8);
    recorder.SetViewport(RectInt(1, 2, 3, 4));
    recorder.DeleteBuffer(buffer);
    EXPECT_EQ((std::vector<std::string>{"CreateBuffer({size 8 target 0 mode 0 stride 0})", "SetGlobalDepthBias(0x3f800000, 0xc0000000)",
                  "GetGlobalDepthBias(out, out)", "BeginBufferWrite(B1, 0, 8)", "SetViewport({1 2 3 4})", "DeleteBuffer(B1)"}),
              recorder.GetLines());
}

TEST(GfxDeviceRecorder, ChecksTheThreadAndTheOwnershipPairs)
{
    GfxDeviceRecorder recorder;
    std::thread other([&recorder] { recorder.Flush(); });
    other.join();
    EXPECT_EQ(1u, recorder.GetThreadViolations());
    recorder.AcquireThreadOwnership();
    recorder.ReleaseThreadOwnership();
    EXPECT_EQ(0u, recorder.GetOwnershipViolations());
    recorder.ReleaseThreadOwnership();
    EXPECT_EQ(1u, recorder.GetOwnershipViolations());
}
