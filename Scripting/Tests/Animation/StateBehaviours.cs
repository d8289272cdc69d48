using KestuEngine;
using KestuEngine.Animations;

namespace KestuTest
{
    // A music state as the game writes one: two callbacks in their declared forms.
    [SharedBetweenAnimators]
    public class MusicState : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public override void OnStateMachineExit(Animator animator, int stateMachinePathHash, AnimatorControllerPlayable controller) {}
    }

    // Callbacks of its own shapes: a wrong parameter type is refused with a script error; fewer
    // parameters are kept when they are the leading ones of the form, more are refused.
    public class OddState : StateMachineBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller, int extra) {}
        public void OnStateExit(Animator animator, int stateInfo, int layerIndex) {}
        public void OnStateUpdate() {}
        public void OnStateMove(AnimatorStateInfo stateInfo) {}
        public void OnStateIK(Animator animator, AnimatorStateInfo stateInfo) {}
        public void OnStateMachineEnter(object animator, int stateMachinePathHash) {}
        public void OnStateMachineExit(int stateMachinePathHash) {}
    }

    // A float where the layer index goes is refused, as are two parameters that are not the
    // form's first two; the long form with the controller playable is kept.
    public class LookupState : StateMachineBehaviour
    {
        public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, float layerIndex) {}
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) {}
        public void OnStateMove(Animator animator, int layerIndex) {}
    }

    // A user base class: its callbacks are found on the classes deriving from it.
    public class LookupBaseState : StateMachineBehaviour
    {
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash, AnimatorControllerPlayable controller) {}
    }

    public class LookupDerivedState : LookupBaseState
    {
        public override void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
    }
}
