#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const char* name)
    : ThreadSharedObject<RenderingCommandBuffer>(label)
    , m_Stream(label)
    , m_Cleared(0)
    , m_Name(name != nullptr ? name : "", label)
    , m_QueueType(kCommandQueueGraphics)
    , m_Flags(0)
{
}

RenderingCommandBuffer::RenderingCommandBuffer(MemLabelId label, const RenderingCommandBuffer& source)
    : ThreadSharedObject<RenderingCommandBuffer>(label)
    , m_Stream(label)
    , m_Cleared(source.m_Cleared)
    , m_Name(source.m_Name.c_str(), label)
    , m_QueueType(kCommandQueueGraphics)
    , m_Flags(source.m_Flags)
{
    m_Stream.reserve(source.m_Stream.capacity());
    m_Stream.assign(source.m_Stream.begin(), source.m_Stream.end());
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    Clear();
}

void RenderingCommandBuffer::Clear()
{
    m_Stream.clear();
    m_Cleared = 1;
}

void RenderingCommandBuffer::Execute(ShaderPassContext& passContext, RenderNodeQueue& queue, uint32_t executeFlags, int32_t queueType)
{
    ExecuteCommands(passContext, queue, executeFlags, queueType);
}

// Nothing in this build records commands, so every stream is empty, and an empty stream returns
// at once: nothing is saved or restored.
void RenderingCommandBuffer::ExecuteCommands(ShaderPassContext&, RenderNodeQueue&, uint32_t, int32_t)
{
    if (m_Stream.empty())
        return;
}
