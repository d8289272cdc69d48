using System;
using System.Runtime.InteropServices;
using KestuEngine.Animations;

namespace KestuEngine
{
    // A script attached to a controller state or state machine; the engine marks classes deriving
    // from it when their script class is cached, and clones them per animator unless shared. The
    // animator looks the methods up by name; a subclass overrides the ones it needs.
    [StructLayout(LayoutKind.Sequential)]
    public abstract class StateMachineBehaviour : ScriptableObject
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

    // One instance of the behaviour serves every animator playing the controller.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SharedBetweenAnimatorsAttribute : Attribute
    {
    }
}
