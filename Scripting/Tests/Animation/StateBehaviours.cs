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

    // Callbacks of its own shapes: a wrong parameter type is refused with a script error, a
    // parameter count of no declared form is kept.
    public class OddState : StateMachineBehaviour
    {
        public void OnStateExit(Animator animator, int stateInfo, int layerIndex) {}
        public void OnStateUpdate() {}
        public void OnStateMachineEnter(object animator, int stateMachinePathHash) {}
    }
}
