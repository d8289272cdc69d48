using System.Runtime.InteropServices;
using KestuEngine.Animations;

namespace KestuEngine
{
    // The base of scripts that an animator's state machine calls while it runs. The animator
    // looks the methods up by name; a subclass overrides the ones it needs.
    [StructLayout(LayoutKind.Sequential)]
    public class StateMachineBehaviour : ScriptableObject
    {
        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash) {}

        public virtual void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) {}
        public virtual void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) {}
        public virtual void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) {}
        public virtual void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) {}
        public virtual void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) {}
        public virtual void OnStateMachineEnter(Animator animator, int stateMachinePathHash, AnimatorControllerPlayable controller) {}
        public virtual void OnStateMachineExit(Animator animator, int stateMachinePathHash, AnimatorControllerPlayable controller) {}
    }
}

namespace KestuEngine
{
    // One instance of the behaviour serves every animator that uses its controller, instead of
    // one per animator.
    [System.AttributeUsage(System.AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : System.Attribute
    {
    }
}
