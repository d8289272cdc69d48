#include "Runtime/Scripting/PluginMessageQueue.h"
#include <cstring>
#include <limits>
#include <new>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

PluginMessageText::PluginMessageText(const char* text)
{
    if (text != nullptr)
        Assign(text, std::strlen(text));
}

PluginMessageText::PluginMessageText(const PluginMessageText& other)
{
    Assign(other.m_Characters, other.m_Length);
}

PluginMessageText& PluginMessageText::operator=(const PluginMessageText& other)
{
    if (this != &other)
    {
        PluginMessageText copy(other);
        std::swap(m_Length, copy.m_Length);
        std::swap(m_Characters, copy.m_Characters);
    }
    return *this;
}

PluginMessageText::~PluginMessageText()
{
    KESTU_FREE(MemLabelIdentifier::String, m_Characters);
}

void PluginMessageText::Assign(const char* text, uint64_t length)
{
    if (length == 0)
        return;
    // The length is kept in 32 bits: longer plugin text is refused rather than wrapped.
    if (length >= std::numeric_limits<uint32_t>::max())
    {
        ErrorStringMsg("Plugin message text of %llu bytes is too long and was dropped.", static_cast<unsigned long long>(length));
        return;
    }
    m_Characters = static_cast<char*>(KESTU_MALLOC_NULL(MemLabelIdentifier::String, length + 1));
    if (m_Characters == nullptr)
    {
        ErrorStringMsg("Out of memory for a plugin message text of %llu bytes; it was dropped.", static_cast<unsigned long long>(length));
        return;
    }
    std::memcpy(m_Characters, text, length);
    m_Characters[length] = '\0';
    m_Length = static_cast<uint32_t>(length);
}

PluginMessageValue::PluginMessageValue(const PluginMessageValue& other)
    : kind(other.kind), integer(other.integer), floatValue(other.floatValue), text(other.text)
{
    if (other.elementCount != 0 && ResizeArray(other.elementCount))
        for (uint64_t i = 0; i < elementCount; ++i)
            elements[i] = other.elements[i];
    kind = other.kind;
}

PluginMessageValue& PluginMessageValue::operator=(const PluginMessageValue& other)
{
    if (this != &other)
    {
        PluginMessageValue copy(other);
        std::swap(kind, copy.kind);
        std::swap(integer, copy.integer);
        std::swap(floatValue, copy.floatValue);
        std::swap(text, copy.text);
        std::swap(elementCount, copy.elementCount);
        std::swap(elements, copy.elements);
    }
    return *this;
}

PluginMessageValue::~PluginMessageValue()
{
    FreeElements();
}

void PluginMessageValue::FreeElements()
{
    for (uint64_t i = elementCount; i > 0; --i)
        elements[i - 1].~PluginMessageValue();
    KESTU_FREE(MemLabelIdentifier::ScriptingNativeRuntime, elements);
    elements = nullptr;
    elementCount = 0;
}

bool PluginMessageValue::ResizeArray(uint64_t count)
{
    FreeElements();
    kind = kPluginMessageValueArray;
    if (count == 0)
        return true;
    if (count > std::numeric_limits<size_t>::max() / sizeof(PluginMessageValue))
    {
        ErrorStringMsg("A plugin message array of %llu elements is too large.", static_cast<unsigned long long>(count));
        return false;
    }
    void* storage = KESTU_MALLOC_NULL(MemLabelIdentifier::ScriptingNativeRuntime, count * sizeof(PluginMessageValue));
    if (storage == nullptr)
    {
        ErrorStringMsg("Out of memory for a plugin message array of %llu elements.", static_cast<unsigned long long>(count));
        return false;
    }
    elements = static_cast<PluginMessageValue*>(storage);
    for (uint64_t i = 0; i < count; ++i)
        new (static_cast<void*>(elements + i)) PluginMessageValue();
    elementCount = count;
    return true;
}

PluginMessageQueue& GetPluginMessageQueue()
{
    // Plugins may queue from their own threads while the process ends: the queue stays.
    static PluginMessageQueue* s_Queue = new (KESTU_MALLOC(MemLabelIdentifier::ScriptingNativeRuntime, sizeof(PluginMessageQueue))) PluginMessageQueue();
    return *s_Queue;
}

extern "C" void QueuePluginMessage(const char* objectName, const char* methodName, const char* message)
{
    PluginMessage queued;
    queued.objectName = PluginMessageText(objectName);
    queued.methodName = PluginMessageText(methodName);
    queued.argument.kind = kPluginMessageValueText;
    queued.argument.integer = -1;
    queued.argument.floatValue = -1.0f;
    queued.argument.text = PluginMessageText(message);

    PluginMessageQueue& queue = GetPluginMessageQueue();
    MutexLockScope lock(queue.mutex);
    queue.messages.push_back(queued);
}

namespace
{
// Main thread only, like the delivery that converts.
int s_ConversionDepth = 0;

struct ConversionDepthScope
{
    ConversionDepthScope() { ++s_ConversionDepth; }
    ~ConversionDepthScope() { --s_ConversionDepth; }
};

constexpr int kMaximumConversionDepth = 10;
}

ScriptingObjectPtr PluginMessageValueToManaged(const PluginMessageValue& value)
{
    ConversionDepthScope depth;
    if (s_ConversionDepth > kMaximumConversionDepth)
        return nullptr;
    const CommonScriptingClasses& classes = GetCommonScriptingClasses();
    switch (value.kind)
    {
        case kPluginMessageValueInteger:
        {
            ScriptingObjectPtr boxed = ScriptingObjectNew(classes.int32);
            *static_cast<int32_t*>(ScriptingObjectUnbox(boxed)) = value.integer;
            return boxed;
        }
        case kPluginMessageValueFloat:
        {
            ScriptingObjectPtr boxed = ScriptingObjectNew(classes.single);
            *static_cast<float*>(ScriptingObjectUnbox(boxed)) = value.floatValue;
            return boxed;
        }
        case kPluginMessageValueText:
            return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewLen(value.text.c_str(), value.text.length()));
        case kPluginMessageValueArray:
        {
            if (value.elementCount > uint64_t(std::numeric_limits<int32_t>::max()))
                return nullptr;
            ScriptingArrayPtr array = ScriptingArrayNew(classes.systemObject, sizeof(ScriptingObjectPtr), int64_t(value.elementCount));
            for (uint64_t i = 0; i < value.elementCount; ++i)
                ScriptingArraySetObject(array, int32_t(i), PluginMessageValueToManaged(value.elements[i]));
            return reinterpret_cast<ScriptingObjectPtr>(array);
        }
        default:
            return nullptr;
    }
}
