// The base of what a controller state plays: its duration, speeds and loop flag, and the users
// (animators, controllers) it tells when it changes or goes away. Users are kept by instance ID,
// so a user destroyed without unlinking is skipped, never reached.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ListenerList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

class AnimationClip;
class MessageIdentifier;

class Motion : public NamedObject
{
    REGISTER_CLASS(Motion, NamedObject);

public:
    Motion(MemLabelId label, ObjectCreationMode mode);
    ~Motion() override;

    virtual float GetDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    // Appends the clips the motion plays.
    virtual void CollectAnimationClips(dynamic_array<PPtr<AnimationClip>>& clips) = 0;
    virtual bool IsLegacy() = 0;

    void AddUser(Object& user);
    void RemoveUser(Object& user);
    // The message to every user, last linked first; users gone meanwhile are skipped.
    void NotifyUsers(const MessageIdentifier& message);

    // The playables built on the motion connect here: called with 0 when its data changes.
    ListenerList& GetConnections() { return m_Connections; }

protected:
    // Unlinks every user and calls (with 1) and drops every connection.
    void CleanupMotion();

private:
    dynamic_array<int32_t> m_Users;
    ListenerList m_Connections;
};
