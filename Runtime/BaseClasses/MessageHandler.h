// Delivery of named messages (Runtime/BaseClasses/MessageIdentifiers.h) to objects. Native
// classes register a handler per (class, message); a class may also have one generic handler
// that receives every message meant for scripts. Handlers are inherited along the class tree,
// and ResolveCallbacks turns everything into one bit table of which class handles which
// message, so that sending a message costs one bit test before any call.
//
// Registration, numbering and resolution run on the main thread at start-up; afterwards the
// tables are only read, from the main thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
class MessageIdentifier;
struct TypeRecord;

// What travels with a sent message.
struct MessageData
{
    const TypeRecord* type = nullptr; // the parameter's class; null for none
    union
    {
        int64_t intValue;
        float floatValue;
        bool boolValue;
        void* pointerValue;
    };
    ScriptingObjectPtr managedObject = nullptr;

    MessageData() : intValue(0) {}
};

typedef void (*MessageCallback)(Object* receiver, int32_t messageIndex, MessageData* data);
typedef bool (*CanHandleMessageCallback)(Object* receiver, int32_t messageIndex, MessageData* data);

class MessageHandler
{
public:
    MessageHandler();
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Remembers the root class of the receivers (Object) and numbers the declared messages.
    void Initialize(const TypeRecord* baseType);
    void InitializeMessageIdentifiers();

    // parameterType: the class the handler expects, null for any. Needs numbered messages and
    // numbered classes; anything else is reported and ignored.
    void RegisterMessageCallback(const TypeRecord* classType, const MessageIdentifier& message, MessageCallback handler, const TypeRecord* parameterType);
    void SetMessageCallbackForAllMessages(const TypeRecord* classType, MessageCallback genericCallback, CanHandleMessageCallback canHandleCallback);
    // After every registration: inheritance, then the bit table. Parameter mismatches are
    // reported and leave the class without that message.
    void ResolveCallbacks();

    bool HasMessageCallback(int32_t classIndex, int32_t messageIndex) const;
    bool WillHandleMessage(Object* object, int32_t classIndex, const MessageIdentifier& message) const;
    void HandleMessage(int32_t classIndex, Object* receiver, int32_t messageIndex, MessageData* data) const;

    // The resolved bit of (class, message); false outside the table.
    bool HasResolvedMessage(int32_t classIndex, int32_t messageIndex) const
    {
        if (uint32_t(classIndex) >= m_ClassCount || uint32_t(messageIndex) >= m_MessageCount)
            return false;
        return m_Supported.test(size_t(classIndex) + size_t(m_ClassCount) * size_t(messageIndex));
    }

    // The handler that HandleMessage calls for each class, for classes whose bit is set (null
    // elsewhere): one row per message, indexed by class. Null for a message outside the table.
    const MessageCallback* GetResolvedCallbacks(int32_t messageIndex) const
    {
        if (uint32_t(messageIndex) >= m_MessageCount || m_Resolved.empty())
            return nullptr;
        return m_Resolved.data() + size_t(m_ClassCount) * size_t(messageIndex);
    }

    uint32_t GetClassCount() const { return m_ClassCount; }
    uint32_t GetMessageCount() const { return m_MessageCount; }
    const TypeRecord* GetBaseType() const { return m_BaseType; }

    // Frees the per-class tables and the bit table and forgets the base type.
    void Cleanup();

private:
    struct ClassEntry
    {
        dynamic_array<MessageCallback> callbacks; // by message index, null where none
        dynamic_array<const TypeRecord*> parameterTypes;
        MessageCallback genericCallback = nullptr;
        CanHandleMessageCallback canHandleCallback = nullptr;
    };

    ClassEntry* GrowForClass(const TypeRecord* classType);
    static void MergeFromAncestor(ClassEntry& entry, const ClassEntry& ancestor);
    MessageCallback FindNativeCallback(int32_t classIndex, int32_t messageIndex) const;
    // The handler of a resolved (class, message) pair, or null when its bit is clear.
    MessageCallback ResolvedCallback(int32_t classIndex, int32_t messageIndex) const;
    // Keeps the resolved handlers in step with a registration made after the resolution.
    void RefreshResolved(int32_t classIndex, int32_t messageIndex);

    const TypeRecord* m_BaseType;
    dynamic_array<ClassEntry> m_Classes;
    dynamic_bitset m_Supported;
    dynamic_array<MessageCallback> m_Resolved; // same layout as the bits
    uint32_t m_ClassCount;
    uint32_t m_MessageCount;
};

// The engine's handler, made on first use.
MessageHandler& GetMessageHandler();

// Every sending path runs this before the handlers: data the sender left untyped carries the
// message's own parameter type, so that a script receives the value as its argument. A type the
// sender chose (a managed object standing for the value) stays.
void SetMessageDataType(const MessageIdentifier& message, MessageData* data);

// One bit test for the object's class, then the handler when the class takes the message.
void SendMessageToObjectIfSupported(Object* object, const MessageIdentifier& message, MessageData* data);
