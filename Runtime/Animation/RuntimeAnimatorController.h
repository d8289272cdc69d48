// The base of the controllers an animator plays: a named asset that answers the controller
// queries (constant, clips, binding set, names, behaviours) and tells its users when it
// changes. Abstract; AnimatorController owns a constant, AnimatorOverrideController borrows
// another controller's and swaps some of its clips.
//
// Users (animators, override controllers) link into m_Users and receive
// "OnDidModifyAnimatorController"; m_ClipDependencies links the controller with each clip it
// depends on, both ways, so the clips' messages reach it; playables built on the controller
// hold connections in m_Connections, called with 1 and dropped when the controller goes away.
#pragma once
#include <cstdint>
#include <utility>
#include "Runtime/Animation/ListenerList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/TransferFunction.h"
#include "Runtime/Utilities/BasicString.h"

class AnimationClip;
class MessageIdentifier;
class MonoBehaviour;
struct AnimationClipOverride;
struct AnimationSetBindings;
namespace sorvel
{
struct ControllerConstant;
}

// The state a behaviour belongs to: a full path id (a state's or a sub-state machine's) and the
// layer.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;

    static const char* GetTypeString() { return "StateKey"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StateID);
        TRANSFER(m_LayerIndex);
    }
    // By state id (unsigned), then layer.
    bool operator<(const StateKey& other) const
    {
        return m_StateID != other.m_StateID ? m_StateID < other.m_StateID : m_LayerIndex < other.m_LayerIndex;
    }
    bool operator==(const StateKey& other) const { return m_StateID == other.m_StateID && m_LayerIndex == other.m_LayerIndex; }
};

// Entries m_StartIndex to m_StartIndex + m_Count - 1 of the behaviour indices.
struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StartIndex);
        TRANSFER(m_Count);
    }
};

// Which behaviours belong to which state: ranges sorted by key, each naming positions in the
// controller's behaviour list through the index array. Readers keep the stored order.
struct StateMachineBehaviourVectorDescription
{
    typedef std::pair<StateKey, StateRange> RangeEntry;
    dynamic_array<RangeEntry> m_StateMachineBehaviourRanges{MemLabelIdentifier::Animation};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{MemLabelIdentifier::Animation};

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
        TRANSFER(m_StateMachineBehaviourIndices);
        transfer.Align();
    }
};

// The behaviours of one state of one layer: the range stored for the key, or (0, 0) when there
// is none. The ranges must be sorted as stored.
StateRange FindBehaviourRange(const StateKey& key, const StateMachineBehaviourVectorDescription& description);

class RuntimeAnimatorController : public NamedObject
{
    REGISTER_CLASS(RuntimeAnimatorController, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    // "OnDidModifyAnimatorController" to the users, then every user, clip link and connection
    // dropped (the connections called with 1 first).
    void CleanupBeforeDestroy() override;

    // The compiled controller; null when there is none (not read, refused, cleaned up, or an
    // override without a base), which every caller accepts.
    virtual const sorvel::ControllerConstant* GetControllerConstant() const = 0;
    // Null when there is no constant.
    virtual const AnimationSetBindings* GetAnimationSetBindings() = 0;
    // The clip list that blend tree leaves index, overrides applied.
    virtual const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const = 0;
    // The text behind a name hash; empty when there is none.
    virtual basic_string StringFromID(uint32_t id) const = 0;
    // Empty without a controller.
    virtual const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetBehaviourVectorDescription() const = 0;
    virtual bool GetMultiThreadedStateMachine() const = 0;
    // Null for a controller that overrides nothing.
    virtual const dynamic_array<AnimationClipOverride>* GetOverrideClips() const { return nullptr; }
    // Links the controller, both ways, with every clip GetDependentClipIDs names.
    virtual void UpdateClipDependencies();
    // The instance IDs of the clips whose changes concern the controller (0 for none).
    virtual dynamic_array<int32_t> GetDependentClipIDs() = 0;

    // The message to every user.
    void NotifyUsers(const MessageIdentifier& message);
    ObjectLinkList& GetUsers() { return m_Users; }
    const ObjectLinkList& GetClipDependencies() const { return m_ClipDependencies; }
    ListenerList& GetConnections() { return m_Connections; }

    // The name, then an alignment to 4.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Align();
    }

private:
    ObjectLinkList m_Users;
    ObjectLinkList m_ClipDependencies;
    ListenerList m_Connections;
};
