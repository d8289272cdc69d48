// The payload of GfxCommand::ExecuteAsync: a fixed 4192-byte record, then one pointer per
// argument. The client runs ExecuteAsync itself (the base operation), so nothing writes this
// command; the worker still reads it, and the record keeps its layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

class GfxThreadSharedObject;

constexpr size_t kGfxExecuteAsyncStateOffset = 40;
constexpr size_t kGfxExecuteAsyncSRGBOffset = 4184;

struct GfxExecuteAsyncRecord
{
    int32_t count = 0;
    GfxAsyncCommandFunction function = nullptr;
    // Handed to the function as its user data; the worker drops one reference after the call.
    GfxThreadSharedObject* sharedObject = nullptr;
    JobGroupHandle fence;
    GfxDeviceState state;
    uint8_t reserved[kGfxExecuteAsyncSRGBOffset - kGfxExecuteAsyncStateOffset - sizeof(GfxDeviceState)] = {};
    uint8_t sRGBWrite = 0;
};
static_assert(sizeof(JobGroupHandle) == 16, "the argument block is 16 bytes");
static_assert(offsetof(GfxExecuteAsyncRecord, state) == kGfxExecuteAsyncStateOffset, "the device state follows the argument block");
static_assert(offsetof(GfxExecuteAsyncRecord, sRGBWrite) == kGfxExecuteAsyncSRGBOffset, "the sRGB-write byte sits at byte 4184");
static_assert(sizeof(GfxExecuteAsyncRecord) == 4192 && alignof(GfxExecuteAsyncRecord) == 8, "the record is 4192 bytes, 8-aligned");

// The worker's side: puts the record's device state and sRGB write on the real device, runs
// ExecuteAsync there with the arguments that follow, then drops one reference of the shared
// object and of each argument.
void RunGfxExecuteAsyncCommand(GfxDevice& real, ThreadedStreamBuffer& stream);
