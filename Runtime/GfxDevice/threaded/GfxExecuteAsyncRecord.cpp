#include "Runtime/GfxDevice/threaded/GfxExecuteAsyncRecord.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

void RunGfxExecuteAsyncCommand(GfxDevice& real, ThreadedStreamBuffer& stream)
{
    // Copied out: the reader may publish its position while it waits for the pointers.
    const GfxExecuteAsyncRecord record = ReadGfxItem<GfxExecuteAsyncRecord>(stream);
    // Read one by one: the pointers need not fit one item of the ring.
    dynamic_array<GfxAsyncCommandArgs*> arguments(MemLabelIdentifier::TempAlloc);
    arguments.resize_uninitialized(size_t(record.count > 0 ? record.count : 0));
    for (GfxAsyncCommandArgs*& argument : arguments)
        argument = ReadGfxItem<GfxAsyncCommandArgs*>(stream);

    real.RestoreDeviceState(record.state);
    real.SetSRGBWrite(record.sRGBWrite != 0);
    JobGroupHandle fence = record.fence;
    GfxThreadSharedObject* shared = record.sharedObject;
    if (record.function != nullptr)
        real.ExecuteAsync(int32_t(arguments.size()), record.function, arguments.data(), shared, fence);
    if (shared != nullptr)
        shared->Release();
    for (GfxAsyncCommandArgs* argument : arguments)
        if (argument != nullptr)
            argument->Release();
}
