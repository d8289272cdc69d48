// A named function call placed at a time on a clip, and its dispatch: every script component of
// the receiving game object that has a method of that name is called with no argument or one
// built from the event's parameters.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"


// What an animator hands a receiving script about the state and clip that fired the event.
// Laid out as the managed AnimatorStateInfo.
struct AnimatorStateInfo
{
    int32_t nameHash;
    int32_t pathHash;
    int32_t fullPathHash;
    float normalizedTime;
    float length;
    float speed;
    float speedMultiplier;
    int32_t tagHash;
    int32_t loop;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the managed AnimatorStateInfo is 36 bytes");
struct AnimatorClipInfo
{
    int32_t clipInstanceID;
    float weight;
};

struct AnimationEvent
{
    float time = 0.0f;
    basic_string functionName{MemLabelIdentifier::String};
    basic_string data{MemLabelIdentifier::String};
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Set only while the event is dispatched.
    Object* stateSender = nullptr;
    const AnimatorStateInfo* animatorStateInfo = nullptr;
    const AnimatorClipInfo* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    // The seven fields in this order; the strings are followed by an alignment to 4.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(functionName);
        transfer.Align();
        TRANSFER(data);
        transfer.Align();
        TRANSFER(objectReferenceParameter);
        TRANSFER(floatParameter);
        TRANSFER(intParameter);
        TRANSFER(messageOptions);
    }
};

// Calls the event's function on every script component of the receiver's game object, in
// component order. False only when the game object is not active in the hierarchy.
bool FireAnimationEvent(AnimationEvent& event, Object& receiver, Object* legacyState, const AnimatorStateInfo* stateInfo,
    const AnimatorClipInfo* clipInfo);
