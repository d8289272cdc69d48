// Two process-wide services of the runtime core, set up together at runtime initialisation:
//
// - End-of-frame callbacks. Lock-free caches replace their tables while other threads may still
//   read the old ones, and hand the old table to a callback that frees it once this frame, or
//   the next one, is over. Any thread queues one (ScheduleEndOfFrameCallback, graphics device);
//   the main thread runs them once per frame (RunEndOfFrameCallbacks).
// - The records of loaded native plugins with their callbacks, under one mutex. The graphics
//   device reports device events and plugin render events to them.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"

class AtomicQueue;
class Mutex;

class EndOfFrameCallback
{
public:
    // Runs the callback and disposes of this object.
    virtual void RunAndDispose() = 0;

protected:
    virtual ~EndOfFrameCallback() {}
};

// Deletes a replaced table, then itself, both with the table's label.
template<typename Table>
class DelayedDeletor : public EndOfFrameCallback
{
public:
    // A deletor made in memory of the label.
    static DelayedDeletor* Create(Table* table, MemLabelId label) { return KESTU_NEW(DelayedDeletor, label, table, label); }

    DelayedDeletor(Table* table, MemLabelId label) : m_Table(table), m_Label(label) {}

    void RunAndDispose() override
    {
        const MemLabelId label = m_Label;
        KESTU_DELETE(m_Table, label);
        KESTU_DELETE(this, label);
    }

private:
    Table* m_Table;
    MemLabelId m_Label;
};

// The queue a callback scheduled now lands in: this frame's, or with nextFrame the other one.
// Null outside the runtime's life.
AtomicQueue* GetEndOfFrameCallbackQueue(bool nextFrame);
// Main thread, once per frame: runs and frees every callback of this frame's list in order, then
// makes the other list current. A callback scheduled for the next frame runs at the call after.
void RunEndOfFrameCallbacks();
// Runtime initialisation and clean-up. Destroying runs both lists first.
void CreateEndOfFrameCallbacks();
void DestroyEndOfFrameCallbacks();

typedef int32_t (*NativePluginGeneralCallback)(void* argument);
typedef void (*NativePluginDeviceEventCallback)(void* device, int32_t rendererType, int32_t eventType);
typedef void (*NativePluginRenderCallback)(int32_t eventID);
// The audio effects a plugin brings: their count, and an array of that many definitions.
struct AudioEffectDefinition;
typedef int32_t (*NativePluginAudioEffectsCallback)(AudioEffectDefinition*** definitions);

struct NativePluginRecord
{
    NativePluginGeneralCallback generalCallback;
    NativePluginDeviceEventCallback deviceEventCallback;
    NativePluginRenderCallback renderCallback;
    NativePluginAudioEffectsCallback audioEffectDefinitions;
};

// The records, read and changed only under GetNativePluginMutex; null outside the runtime's
// life. Nothing in this build adds any.
Mutex& GetNativePluginMutex();
dynamic_array<NativePluginRecord>* GetNativePluginRecords();
int32_t GetNativePluginCount();
// The general callback of record index with the argument, called after the mutex is released;
// 0 when the index is out of range or the record has none.
int32_t InvokeNativePluginCallback(int32_t index, void* argument);
// The audio effect definitions of record index (its entry called after the mutex is released):
// their count, and the array in definitions; 0 and null when the index is out of range or the
// record has no such entry.
int32_t GetNativePluginAudioEffectDefinitions(int32_t index, AudioEffectDefinition*** definitions);
// The renderer type of the last device-initialise event, which the plugin interface reports.
int32_t GetNativePluginRendererType();
void SetNativePluginRendererType(int32_t rendererType);
