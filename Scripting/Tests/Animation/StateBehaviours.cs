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
}
