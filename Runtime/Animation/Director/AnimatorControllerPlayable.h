// Runs one animator controller inside a playable graph: it owns the controller's run-time records,
// builds a private tree that mirrors the controller's layers (a layer mixer over one state machine
// mixer per layer, each over two blend trees and a pose), advances the state machines every frame
// and lets the tree produce the pose. Parameters, state queries and gotos are served here too.
#pragma once
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/ListenerList.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/BasicString.h"

class AnimationLayerMixerPlayable;
class RuntimeAnimatorController;
class StateMachineMixers;
struct StateMachineBehaviourVectorDescription;

namespace sorvel
{
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;
}

// Result codes of the parameter operations, ORed over several playables by the animator.
enum ControllerParameterResult : int32_t
{
    kParameterDone = 1,
    kParameterTypeMismatch = 2,
    kParameterNotFound = 4,
    kParameterControllerInvalid = 8,
    kParameterControlledByCurve = 16,
};

// Which state GetAnimatorStateInfo reports.
enum AnimatorStateKind : int32_t
{
    kCurrentAnimatorState = 0,
    kNextAnimatorState = 1,
    kExitAnimatorState = 2,
    kInterruptedAnimatorState = 3,
};

struct AnimatorControllerParameterRecord
{
    basic_string name{MemLabelIdentifier::Animation};
    int32_t type = 0;
    float defaultFloat = 0.0f;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

class AnimatorControllerPlayable : public AnimationPlayable, public sorvel::IStateMachineBehaviourSender
{
public:
    // The controller's run-time records.
    struct Memory
    {
        virtual ~Memory() = default;
        const sorvel::ControllerConstant* m_ControllerConstant = nullptr;
        sorvel::ControllerInput* m_ControllerInput = nullptr;
        sorvel::ControllerMemory* m_ControllerMemory = nullptr;
        sorvel::ControllerWorkspace* m_ControllerWorkspace = nullptr;
        // 0 while the memory is a tree of separate allocations, else the size of its one block.
        size_t m_MemoryBlockSize = 0;
    };

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // Binds the records, builds the tree and the behaviours; nothing for the current controller.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    void RebuildGraph();
    // Another controller over the same base: the state survives, the clips are reallocated.
    void ReplaceController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetAnimatorController() const { return m_AnimatorController; }
    void RefreshClips();
    void UpdateStateMachines(float deltaTime);
    // The Animator's own call passes force: restored memory then advances too.
    void PrepareFrame(const PlayableVisit& visit, bool force);
    void PrepareMemorySnapshot();
    // Copies a saved blob in place, or into a new block of its size when it does not fit. A blob
    // that does not belong to this controller's layout is refused, leaving the state as it was.
    bool RestoreMemory(const sorvel::ControllerMemory& saved);
    void AdvanceFirstEvaluation();
    // The first-evaluation marker goes from 0 to 1 once the state machines advance (or must
    // advance while the animator is disabled).
    void MarkFirstEvaluation(bool advancing);
    // A restored memory advances with the director again.
    void ClearRestoredState();
    int32_t GetLayerCount() const;
    // The layer exists and its IK pass is on.
    bool LayerHasIKPass(int32_t layer) const;

    virtual bool CreateStateMachineBehaviours();
    virtual void DestroyStateMachineBehaviours();
    virtual int32_t GetFloat(uint32_t id, float& value) const;
    virtual int32_t SetFloat(uint32_t id, float value);
    virtual int32_t GetInteger(uint32_t id, int32_t& value) const;
    virtual int32_t SetInteger(uint32_t id, int32_t value);
    virtual int32_t GetBool(uint32_t id, bool& value) const;
    virtual int32_t SetBool(uint32_t id, bool value);
    virtual int32_t ResetTrigger(uint32_t id);
    virtual int32_t SetTrigger(uint32_t id);
    virtual bool HasStateMachineBehaviours() const;
    virtual const dynamic_array<int32_t>& GetStateMachineBehaviours() const;
    virtual const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const;
    bool IsValid() const override;
    void SendStateMachineMessage(uint32_t message, uint32_t fullPathID, int32_t layerIndex) override;

    // The animator whose evaluation the behaviours' messages speak for.
    void SetBehaviourAnimator(int32_t animatorInstanceID) { m_BehaviourPlayer.m_AnimatorInstanceID = animatorInstanceID; }
    // The pending messages of every layer (or only of layer) that fall in mask, per layer the
    // current state's group, the interrupted state's, then the next state's, each message in
    // bit order; stops when keepGoing answers false or the playable went away. True when a
    // behaviour method ran.
    typedef bool (*BehaviourDispatchGuard)(void* userData);
    bool SendStateMachineBehaviourMessages(uint32_t mask, int32_t layer, BehaviourDispatchGuard keepGoing, void* userData);

    // The behaviours whose script class is klass or derives from it, in order.
    dynamic_array<int32_t> GetStateMachineBehavioursOfClass(ScriptingClassPtr klass) const;
    void GetParameters(dynamic_array<AnimatorControllerParameterRecord>& parameters) const;
    bool ValidateLayerIndex(int32_t layer) const;
    const sorvel::StateMachineConstant* GetStateMachineConstant(int32_t layer) const;
    sorvel::StateMachineMemory* GetStateMachineMemory(int32_t layer) const;
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    void GotoState(int32_t layer, uint32_t stateHash, bool useFixedTime, float time, float transitionDuration, float transitionTime);
    void GotoStateNormalizedTime(int32_t layer, uint32_t stateHash, float normalizedTime, float transitionDuration, float transitionTime);

    ScriptingClassPtr GetScriptClass() const override;
    Object* GetAsset() const override;
    bool CanEvaluateOnJobThread() const override;
    void PrepareFrame(const PlayableVisit& visit) override;
    void Destroy() override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
        AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CapturePoses(const AnimationPlayableEvaluationConstant& constant, sorvel::AnimationNodeState* state) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventInfo>& events, float weight) override;
    // Itself only: what its private tree holds is its own business.
    void CollectAnimatorControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void RegisterUsers(ObjectLinkList& users) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    const Memory& GetMemory() const { return m_Memory; }
    // Null once the private tree is gone.
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    // The mixers of state machine s, one per motion set; null past the state machines.
    StateMachineMixers* GetStateMachineMixers(uint32_t s) const;
    const StateMachineBehaviourPlayer& GetBehaviourPlayer() const { return m_BehaviourPlayer; }

private:
    void BindController();
    void BuildGraph();
    void DestroyGraph();
    void ReleaseMemory();
    void ApplyLayerWeights();
    // Tells the graph when the playable's job-thread capability changed.
    void UpdateJobSafety(bool wasJobSafe);
    // Fills the state machine's input and points its records at its mixers.
    sorvel::StateMachineInput MakeStateMachineInput(uint32_t s, float deltaTime, float speedScale);
    int32_t FindParameter(uint32_t id, int32_t& index, uint32_t& type) const;
    int32_t SetParameterChecked(uint32_t id, int32_t& index, uint32_t& type);
    // One parameter of a kind (float, int or bool with triggers) read or written in place.
    template<class Kind>
    int32_t GetParameter(uint32_t id, typename Kind::Value& value) const;
    template<class Kind>
    int32_t SetParameter(uint32_t id, typename Kind::Value value);
    bool FindStateByHash(uint32_t hash, int32_t& layer, uint32_t& state) const;
    bool ValidateGotoState(int32_t& layer, uint32_t stateHash) const;
    bool RestoredBlobFits(const sorvel::ControllerMemory& saved) const;
    void SyncMixersWithMemory();
    static void OnControllerChanged(void* userData, int32_t value);
    // The behaviour player's handle, lists and validity check, current before every dispatch.
    void RefreshBehaviourPlayer();

    RuntimeAnimatorController* m_AnimatorController;
    Memory m_Memory;
    dynamic_array<int32_t> m_BehaviourInstanceIDs;
    StateMachineBehaviourPlayer m_BehaviourPlayer;
    int32_t* m_ParameterCurveMap;
    sorvel::ValueArray* m_AnimatorParameterValues;
    const sorvel::ValueArrayConstant* m_AnimatorValuesConstant;
    AnimationLayerMixerPlayable* m_LayerMixer;
    HPlayable m_LayerMixerHandle;
    StateMachineMixers* m_StateMachineMixers;
    uint32_t m_StateMachineMixerCount;
    bool m_MultiThreaded;
    // Tells this playable when its controller is going away.
    ListenerConnection m_ControllerConnection;
};
