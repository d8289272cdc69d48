// Messages native plugins send to scripts: a game-object name, a method name and a text. Plugins
// queue them from any thread at any time; the player loop delivers the queue once per frame on
// the main thread ("PostLateUpdate/ProcessWebSendMessages") to the named method of every script
// of the game object found by that name, the text as the one argument.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

extern "C" {
// The plugins' entry: zero-terminated UTF-8 texts; a null name is an empty one, a null message an
// empty text. Safe on any thread.
void QueuePluginMessage(const char* objectName, const char* methodName, const char* message);
}

// Owned, zero-terminated text; no storage when empty.
class PluginMessageText
{
public:
    PluginMessageText() = default;
    explicit PluginMessageText(const char* text);
    PluginMessageText(const PluginMessageText& other);
    PluginMessageText& operator=(const PluginMessageText& other);
    ~PluginMessageText();

    uint32_t length() const { return m_Length; }
    // "" when empty.
    const char* c_str() const { return m_Characters != nullptr ? m_Characters : ""; }

private:
    void Assign(const char* text, uint64_t length);
    uint32_t m_Length = 0;
    char* m_Characters = nullptr;
};

enum PluginMessageValueKind : int32_t
{
    kPluginMessageValueNone = 1,
    kPluginMessageValueInteger = 2,
    kPluginMessageValueFloat = 3,
    kPluginMessageValueText = 4,
    kPluginMessageValueArray = 5,
};

// A tagged argument value; copies are deep.
struct PluginMessageValue
{
    PluginMessageValue() = default;
    PluginMessageValue(const PluginMessageValue& other);
    PluginMessageValue& operator=(const PluginMessageValue& other);
    ~PluginMessageValue();
    // Makes this an array of count elements of kind none; false (and an empty array) when the
    // count's storage cannot be had.
    bool ResizeArray(uint64_t count);

    int32_t kind = kPluginMessageValueNone;
    int32_t integer = 0;
    float floatValue = 0.0f;
    PluginMessageText text;
    uint64_t elementCount = 0;
    PluginMessageValue* elements = nullptr;

private:
    void FreeElements();
};

struct PluginMessage
{
    PluginMessageText objectName;
    PluginMessageText methodName;
    PluginMessageValue argument;
};

// Messages in arrival order under a recursive mutex: the main thread holds it for a whole
// delivery pass, so a script that queues from inside a delivered call appends to this pass while
// other threads wait for the next frame.
struct PluginMessageQueue
{
    PluginMessageQueue() : messages(MemLabelIdentifier::ScriptingNativeRuntime) {}
    Mutex mutex;
    dynamic_array<PluginMessage> messages;
};

// Created on first use, never freed.
PluginMessageQueue& GetPluginMessageQueue();

// A pass delivers at most the messages queued when it starts plus this many appended during it;
// the rest wait for the next frame, so a receiver that always queues again cannot hang the frame.
constexpr uint32_t kPluginMessagesAppendedPerPass = 256;

// The player loop's delivery pass: each message to its game object's scripts, then the delivered
// messages are gone. Prints "SendMessage: object %s not found!\n" or "SendMessage: object %s does
// not have receiver for function %s!\n" for a message nobody takes. Main thread. Implemented with
// the scripting bridge (Runtime/Mono).
void ProcessPluginMessages(PluginMessageQueue& queue);

// An int32 or float boxed, a string, an object array of the converted elements; null for kind
// none and below 10 levels of nesting.
ScriptingObjectPtr PluginMessageValueToManaged(const PluginMessageValue& value);
