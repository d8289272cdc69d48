// The base of what a controller state plays: its duration, speeds and loop flag, and the users
// (animators, controllers) it tells when it changes or goes away. A user's list and the motion's
// are linked both ways, so whichever goes first unlinks the other.
#pragma once
#include <cstdint>
#include "Runtime/Animation/ListenerList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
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

    // Links the user's list and the motion's, both ways.
    void AddUser(ObjectLinkList& userList) { m_Users.AddList(userList); }
    // The message to every user, last linked first.
    void NotifyUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }
    ObjectLinkList& GetUsers() { return m_Users; }

    // The playables built on the motion connect here: called with 0 when its data changes.
    ListenerList& GetConnections() { return m_Connections; }

protected:
    // Unlinks every user and calls (with 1) and drops every connection.
    void CleanupMotion();

private:
    ObjectLinkList m_Users;
    ListenerList m_Connections;
};
