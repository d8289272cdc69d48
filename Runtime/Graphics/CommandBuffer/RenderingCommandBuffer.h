// A recorded list of rendering commands that the engine replays at fixed points of a camera's or
// a light's rendering (the event lists). The commands are records in one byte stream; executing
// the buffer runs them in stream order against the device, a pass context and a render node
// queue. No operation here records commands: buffers come from the recording side of the
// scripting interface and from copying. An empty stream executes at once, touching nothing.
//
// Reference counted (atomically): the holder that drops the last reference destroys the buffer
// and frees it with the memory label it was allocated with. Executed on the main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/SharedObject.h"

class RenderNodeQueue;
struct ShaderPassContext;

// The device queue a buffer runs on.
enum CommandQueueType : int32_t
{
    kCommandQueueGraphics = 3,
};

class RenderingCommandBuffer : public ThreadSharedObject<RenderingCommandBuffer>
{
public:
    // label: the memory the buffer was allocated with, which frees it. An empty buffer on the
    // graphics queue.
    RenderingCommandBuffer(MemLabelId label, const char* name);
    // The copy a copied event list holds: the stream, the name and the flags; the queue type of
    // a copy is the graphics queue.
    RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source);
    virtual ~RenderingCommandBuffer();

    // Runs the commands with the pass context and node queue. Execute flags bit 0 leaves the
    // device as the commands left it.
    virtual void Execute(ShaderPassContext& passContext, RenderNodeQueue& queue, uint32_t executeFlags, int32_t queueType);

    // The stream emptied; marks the buffer cleared.
    void Clear();

    const basic_string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    int32_t GetQueueType() const { return m_QueueType; }
    void SetQueueType(int32_t queueType) { m_QueueType = queueType; }
    // Bit 0 is asked of every buffer a camera holds.
    int32_t GetFlags() const { return m_Flags; }
    void SetFlags(int32_t flags) { m_Flags = flags; }
    bool WasCleared() const { return m_Cleared != 0; }
    const dynamic_array<uint8_t>& GetCommandStream() const { return m_Stream; }

private:
    // The loop over the stream, on the pass context and node queue.
    void ExecuteCommands(ShaderPassContext& passContext, RenderNodeQueue& queue, uint32_t executeFlags, int32_t queueType);

    dynamic_array<uint8_t> m_Stream;
    uint8_t m_Cleared;
    basic_string m_Name;
    int32_t m_QueueType;
    int32_t m_Flags;
};
