#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ExecutionRestrictions.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Transform/Transform.h"

bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActive())
        return false;
    if ((GetExecutionRestrictions() & kDisallowSendMessage) != 0)
        WarningString("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");

    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool delivered = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject.GetComponentAtIndex(i);
        if (component.GetType() != TypeOf<MonoBehaviour>())
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (behaviour.GetInstance() == nullptr)
            continue;
        ScriptingMethodPtr method = FindScriptMethodCached(behaviour.GetScriptClass(), methodName);
        if (method == nullptr)
            continue;
        CallMethodAndStartCoroutine(behaviour, method, argument);
        delivered = true;
        // The script may have destroyed the game object: stop without touching it.
        if (InstanceIDMapFind(gameObjectID) == nullptr)
            return true;
    }
    return delivered;
}

bool SendMessageToScripts(GameObject& gameObject, const basic_string& methodName, ScriptingObjectPtr argument)
{
    return SendMessageToScripts(gameObject, methodName.c_str(), argument);
}

void DisableBehavioursOfGameObject(GameObject& gameObject)
{
    // A script's OnDisable may destroy the game object: stop without touching it then.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Kestu::Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.Is<Behaviour>())
            continue;
        component.SetEnabled(false);
        if (InstanceIDMapFind(gameObjectID) == nullptr)
            return;
    }
}

void DestroyObjectFromScript(int32_t instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy "
                    "something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = instanceID != 0 ? DereferenceInstanceID(instanceID) : nullptr;
    if (object == nullptr)
        return;
    if (!(delay > 0.0f))
    {
        if (object->Is<Behaviour>())
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        }
        else if (object->Is<GameObject>())
        {
            // Scripts run while behaviours are disabled: the children are taken first and each
            // looked up again before its turn.
            GameObject& gameObject = *static_cast<GameObject*>(object);
            dynamic_array<int32_t> childIDs(MemLabelIdentifier::TempAlloc);
            if (Transform* transform = gameObject.QueryTransform())
            {
                for (Transform* child : transform->GetChildrenInternal())
                {
                    if (GameObject* childObject = child->GetGameObjectPtr())
                        childIDs.push_back(childObject->GetInstanceID());
                }
            }
            DisableBehavioursOfGameObject(gameObject);
            for (int32_t childID : childIDs)
            {
                if (Object* child = InstanceIDMapFind(childID))
                    DisableBehavioursOfGameObject(*static_cast<GameObject*>(child));
            }
        }
        object = InstanceIDMapFind(instanceID);
        if (object == nullptr)
            return;
    }
    if (CheckObjectDestructionAllowed(object))
        DestroyObjectDelayed(object, delay);
}

void DestroyObjectImmediateFromScript(Object* object, bool allowDestroyingAssets, ScriptingExceptionPtr* exception)
{
    (void)allowDestroyingAssets;
    *exception = nullptr;
    if (object != nullptr && CheckObjectDestructionAllowed(object))
        DestroyObjectHighLevel(object, false);
}
