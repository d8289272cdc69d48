// The animator component as scripts drive it: the controller it plays, the controller's
// parameter values (built from the controller's constant, read and written by name hash),
// triggers set and reset, and the state a script asked it to play. The playable graph that
// evaluates the controller is not built yet, so no playables are bound and a play request
// waits; the values block is what that graph will read.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

class RuntimeAnimatorController;
namespace sorvel
{
struct ControllerConstant;
struct ValueArray;
}

class Animator : public Behaviour
{
    REGISTER_CLASS(Animator, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    // What a parameter operation answers.
    enum ParameterStatus : int32_t
    {
        kParameterDone = 1,
        kParameterTypeMismatch = 2,
        kParameterMissing = 4,
        kParameterControlledByCurve = 16,
        kAnimatorHasNoController = 64,
    };

    // A parameter as the controller describes it: its name, kind (the value type) and default.
    struct ParameterDescription
    {
        basic_string name{MemLabelIdentifier::Animation};
        int32_t type = 0;
        float defaultFloat = 0.0f;
        int32_t defaultInt = 0;
        bool defaultBool = false;
    };

    // The last state a script asked for: layer -1 lets the controller pick it.
    struct PlayRequest
    {
        bool pending = false;
        int32_t stateNameHash = 0;
        int32_t layer = -1;
        float normalizedTime = 0.0f;
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
    }

    // Nothing to join: the graph that would update it is not built.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // An override controller without a controller to override is refused with an error; any
    // other (null included) replaces the controller, and the values start from its defaults.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);

    ParameterStatus SetFloat(int32_t id, float value);
    ParameterStatus SetBool(int32_t id, bool value);
    // Bools and triggers; value untouched unless done.
    ParameterStatus GetBool(int32_t id, bool& value);
    ParameterStatus SetTrigger(int32_t id);
    ParameterStatus ResetTrigger(int32_t id);
    // One per parameter of the controller, in its order; empty without a controller.
    dynamic_array<ParameterDescription> GetParameters() const;

    // Ignored while the game object is inactive.
    void Play(int32_t stateNameHash, int32_t layer, float normalizedTime);
    const PlayRequest& GetPlayRequest() const { return m_PlayRequest; }
    bool HasBoundPlayables() const { return false; }

private:
    // The values of the current controller's constant, rebuilt from its defaults when the
    // constant changed; null without one.
    sorvel::ValueArray* GetValues(const sorvel::ControllerConstant*& constant);
    void ReleaseValues();
    // The status of writing a value of one of the two types; index is its entry.
    ParameterStatus FindWritable(int32_t id, uint32_t type, uint32_t otherType, sorvel::ValueArray*& values, uint32_t& index);

    PPtr<RuntimeAnimatorController> m_Controller;
    sorvel::memory::HeapAllocator m_ValuesAllocator;
    const sorvel::ControllerConstant* m_ValuesConstant;
    sorvel::ValueArray* m_Values;
    PlayRequest m_PlayRequest;
};
