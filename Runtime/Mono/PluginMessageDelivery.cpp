#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Scripting/PluginMessageQueue.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPath.h"

void ProcessPluginMessages(PluginMessageQueue& queue)
{
    MutexLockScope lock(queue.mutex);
    dynamic_array<PluginMessage>& messages = queue.messages;
    const size_t limit = messages.size() + kPluginMessagesAppendedPerPass;
    size_t delivered = 0;
    // A receiver may queue more on this thread, which may move the array: it is read afresh at
    // every step. The texts have storage of their own that lives until the erase below.
    for (; delivered < messages.size() && delivered < limit; ++delivered)
    {
        const char* objectName = messages[delivered].objectName.c_str();
        const char* methodName = messages[delivered].methodName.c_str();
        Transform* transform = FindGameObjectByPath(objectName);
        if (transform == nullptr)
        {
            PrintConsole("SendMessage: object %s not found!\n", objectName);
            continue;
        }
        ScriptingObjectPtr argument = PluginMessageValueToManaged(messages[delivered].argument);
        if (!SendMessageToScripts(transform->GetGameObject(), methodName, argument))
            PrintConsole("SendMessage: object %s does not have receiver for function %s!\n", objectName, methodName);
    }
    messages.erase(messages.begin(), messages.begin() + delivered);
}
