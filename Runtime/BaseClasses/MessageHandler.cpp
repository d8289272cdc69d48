#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
MessageHandler* s_MessageHandler = nullptr;

void DestroyMessageHandler(void*)
{
    KESTU_DELETE(s_MessageHandler, MemLabelIdentifier::Permanent);
    s_MessageHandler = nullptr;
}

InitCleanupCallback s_MessageHandlerCallbacks(nullptr, &DestroyMessageHandler);

const char* TypeNameOrNull(const TypeRecord* type)
{
    return type != nullptr ? type->className : "null";
}
}

MessageHandler& GetMessageHandler()
{
    if (s_MessageHandler == nullptr)
        s_MessageHandler = KESTU_NEW(MessageHandler, MemLabelIdentifier::Permanent);
    return *s_MessageHandler;
}

MessageHandler::MessageHandler()
    : m_BaseType(nullptr), m_Classes(MemLabelIdentifier::Permanent), m_Supported(MemLabelIdentifier::Permanent), m_Resolved(MemLabelIdentifier::Permanent), m_ClassCount(0), m_MessageCount(0)
{
}

MessageHandler::~MessageHandler() = default;

void MessageHandler::Initialize(const TypeRecord* baseType)
{
    m_BaseType = baseType;
    InitializeMessageIdentifiers();
}

void MessageHandler::InitializeMessageIdentifiers()
{
    if (MessageIdentifierList* registry = GetMessageIdentifierRegistry())
        NumberMessageIdentifiers(*registry);
}

MessageHandler::ClassEntry* MessageHandler::GrowForClass(const TypeRecord* classType)
{
    if (classType == nullptr || !classType->HasTypeIndex() || classType->typeIndex >= uint32_t(kMaxRuntimeTypeCount))
    {
        ErrorStringMsg("Message handlers cannot be registered for the class %s: it has no type index.", TypeNameOrNull(classType));
        return nullptr;
    }
    size_t needed = size_t(classType->typeIndex) + 1;
    if (m_BaseType != nullptr && m_BaseType->HasTypeIndex())
    {
        const size_t lastOfBase = size_t(m_BaseType->typeIndex) + m_BaseType->descendantCount;
        if (lastOfBase > needed)
            needed = lastOfBase;
    }
    if (m_Classes.size() < needed)
        m_Classes.resize_uninitialized(needed);
    return &m_Classes[classType->typeIndex];
}

void MessageHandler::RegisterMessageCallback(const TypeRecord* classType, const MessageIdentifier& message, MessageCallback handler, const TypeRecord* parameterType)
{
    if (message.messageIndex < 0)
    {
        ErrorStringMsg("The message %s is registered before the messages are numbered.", message.name);
        return;
    }
    ClassEntry* entry = GrowForClass(classType);
    if (entry == nullptr)
        return;
    const size_t index = size_t(message.messageIndex);
    if (entry->callbacks.size() <= index)
    {
        entry->callbacks.resize_initialized(index + 1, nullptr);
        entry->parameterTypes.resize_initialized(index + 1, nullptr);
    }
    entry->callbacks[index] = handler;
    entry->parameterTypes[index] = parameterType;
    RefreshResolved(int32_t(classType->typeIndex), message.messageIndex);
}

void MessageHandler::SetMessageCallbackForAllMessages(const TypeRecord* classType, MessageCallback genericCallback, CanHandleMessageCallback canHandleCallback)
{
    ClassEntry* entry = GrowForClass(classType);
    if (entry == nullptr)
        return;
    entry->genericCallback = genericCallback;
    entry->canHandleCallback = canHandleCallback;
    for (uint32_t m = 0; m < m_MessageCount; ++m)
        RefreshResolved(int32_t(classType->typeIndex), int32_t(m));
}

void MessageHandler::MergeFromAncestor(ClassEntry& entry, const ClassEntry& ancestor)
{
    const size_t count = ancestor.callbacks.size();
    if (entry.callbacks.size() < count)
    {
        entry.callbacks.resize_initialized(count, nullptr);
        entry.parameterTypes.resize_initialized(count, nullptr);
    }
    for (size_t m = 0; m < count; ++m)
    {
        if (entry.callbacks[m] == nullptr && ancestor.callbacks[m] != nullptr)
        {
            entry.callbacks[m] = ancestor.callbacks[m];
            entry.parameterTypes[m] = ancestor.parameterTypes[m];
        }
    }
    // The can-handle check stays with the class that registered it.
    if (entry.genericCallback == nullptr)
        entry.genericCallback = ancestor.genericCallback;
}

void MessageHandler::ResolveCallbacks()
{
    const TypeRegistry& registry = GetTypeRegistry();
    for (size_t c = 0; c < m_Classes.size(); ++c)
    {
        const TypeRecord* type = registry.GetTypeByIndex(uint32_t(c));
        if (type == nullptr)
            continue;
        // Nearest ancestors first, so they win.
        for (const TypeRecord* ancestor = type->base; ancestor != nullptr; ancestor = ancestor->base)
            if (ancestor->HasTypeIndex() && ancestor->typeIndex < m_Classes.size())
                MergeFromAncestor(m_Classes[c], m_Classes[ancestor->typeIndex]);
    }

    const MessageIdentifierList* messages = GetMessageIdentifierRegistry();
    m_ClassCount = uint32_t(m_Classes.size());
    m_MessageCount = messages != nullptr ? uint32_t(messages->size()) : 0;
    m_Supported.resize(0);
    m_Supported.resize(size_t(m_ClassCount) * m_MessageCount, false);

    for (uint32_t m = 0; m < m_MessageCount; ++m)
    {
        const MessageIdentifier& message = *(*messages)[m];
        for (uint32_t c = 0; c < m_ClassCount; ++c)
        {
            bool handles = HasMessageCallback(int32_t(c), int32_t(m));
            if (handles && FindNativeCallback(int32_t(c), int32_t(m)) != nullptr)
            {
                const TypeRecord* registered = m_Classes[c].parameterTypes[m];
                if (registered != nullptr && registered != message.parameterType)
                {
                    ErrorStringMsg("The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                        message.name, int(c), registered->className, TypeNameOrNull(message.parameterType));
                    handles = false;
                }
            }
            m_Supported.set(size_t(c) + size_t(m_ClassCount) * m, handles);
        }
    }
    m_Resolved.clear();
    m_Resolved.resize_initialized(size_t(m_ClassCount) * m_MessageCount, nullptr);
    for (uint32_t m = 0; m < m_MessageCount; ++m)
        for (uint32_t c = 0; c < m_ClassCount; ++c)
            m_Resolved[size_t(c) + size_t(m_ClassCount) * m] = ResolvedCallback(int32_t(c), int32_t(m));
}

MessageCallback MessageHandler::ResolvedCallback(int32_t classIndex, int32_t messageIndex) const
{
    if (!HasResolvedMessage(classIndex, messageIndex))
        return nullptr;
    if (MessageCallback native = FindNativeCallback(classIndex, messageIndex))
        return native;
    return size_t(classIndex) < m_Classes.size() ? m_Classes[size_t(classIndex)].genericCallback : nullptr;
}

void MessageHandler::RefreshResolved(int32_t classIndex, int32_t messageIndex)
{
    if (uint32_t(classIndex) < m_ClassCount && uint32_t(messageIndex) < m_MessageCount && !m_Resolved.empty())
        m_Resolved[size_t(classIndex) + size_t(m_ClassCount) * size_t(messageIndex)] = ResolvedCallback(classIndex, messageIndex);
}

MessageCallback MessageHandler::FindNativeCallback(int32_t classIndex, int32_t messageIndex) const
{
    if (classIndex < 0 || size_t(classIndex) >= m_Classes.size() || messageIndex < 0)
        return nullptr;
    const ClassEntry& entry = m_Classes[size_t(classIndex)];
    return size_t(messageIndex) < entry.callbacks.size() ? entry.callbacks[size_t(messageIndex)] : nullptr;
}

bool MessageHandler::HasMessageCallback(int32_t classIndex, int32_t messageIndex) const
{
    if (FindNativeCallback(classIndex, messageIndex) != nullptr)
        return true;
    if (classIndex < 0 || size_t(classIndex) >= m_Classes.size())
        return false;
    const MessageIdentifier* message = GetMessageIdentifierByIndex(messageIndex);
    return m_Classes[size_t(classIndex)].genericCallback != nullptr && message != nullptr && (message->options & kMessageSendToScripts) != 0;
}

bool MessageHandler::WillHandleMessage(Object* object, int32_t classIndex, const MessageIdentifier& message) const
{
    if (FindNativeCallback(classIndex, message.messageIndex) != nullptr)
        return true;
    if (classIndex < 0 || size_t(classIndex) >= m_Classes.size())
        return false;
    const ClassEntry& entry = m_Classes[size_t(classIndex)];
    if (entry.genericCallback == nullptr || (message.options & kMessageSendToScripts) == 0)
        return false;
    // The check is not inherited with a generic handler: a class without one of its own cannot
    // answer yes.
    if (entry.canHandleCallback == nullptr)
        return false;
    MessageData empty;
    return entry.canHandleCallback(object, message.messageIndex, &empty);
}

void MessageHandler::HandleMessage(int32_t classIndex, Object* receiver, int32_t messageIndex, MessageData* data) const
{
    if (MessageCallback native = FindNativeCallback(classIndex, messageIndex))
    {
        native(receiver, messageIndex, data);
        return;
    }
    if (classIndex >= 0 && size_t(classIndex) < m_Classes.size() && m_Classes[size_t(classIndex)].genericCallback != nullptr)
        m_Classes[size_t(classIndex)].genericCallback(receiver, messageIndex, data);
}

void MessageHandler::Cleanup()
{
    m_Classes.free_storage();
    m_Supported.resize(0);
    m_Resolved.free_storage();
    m_ClassCount = 0;
    m_MessageCount = 0;
    m_BaseType = nullptr;
}

void SetMessageDataType(const MessageIdentifier& message, MessageData* data)
{
    if (data != nullptr && data->type == nullptr)
        data->type = message.parameterType;
}

void SendMessageToObjectIfSupported(Object* object, const MessageIdentifier& message, MessageData* data)
{
    SetMessageDataType(message, data);
    const MessageHandler& handler = GetMessageHandler();
    const uint32_t classIndex = object->GetRuntimeTypeIndex();
    const MessageCallback* resolved = handler.GetResolvedCallbacks(message.messageIndex);
    if (resolved != nullptr && classIndex < handler.GetClassCount())
        if (MessageCallback callback = resolved[classIndex])
            callback(object, message.messageIndex, data);
}
