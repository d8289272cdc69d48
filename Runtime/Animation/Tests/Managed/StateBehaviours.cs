using KestuEngine;
using KestuEngine.Animations;

namespace KestuTests.Animation
{
    public class PlainBehaviour : MonoBehaviour
    {
    }

    public class StateWatcher : StateMachineBehaviour
    {
    }

    [SharedBetweenAnimators]
    public class SharedStateWatcher : StateMachineBehaviour
    {
    }
}

namespace KestuTests.Animation
{
    // Journals its state messages as "<class>.<message> <full path hash> <layer>".
    public class StateRecorder : StateMachineBehaviour
    {
        void Note(string message, AnimatorStateInfo stateInfo, int layerIndex)
        {
            Journal.Add(GetType().Name + "." + message + " " + stateInfo.fullPathHash + " " + layerIndex);
        }

        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Note("Enter", stateInfo, layerIndex); }
        public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Note("Update", stateInfo, layerIndex); }
        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Note("Exit", stateInfo, layerIndex); }
    }

    public class FirstRecorder : StateRecorder
    {
    }

    public class SecondRecorder : StateRecorder
    {
    }

    public class ThirdRecorder : StateRecorder
    {
    }

    // Only an entry method: updates pass it by.
    public class EnterOnly : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Journal.Add("EnterOnly.Enter"); }
    }

    // Takes the controller away from its animator on entry.
    public class ControllerDropper : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            Journal.Add("ControllerDropper.Enter");
            animator.runtimeAnimatorController = null;
        }
    }

    public class ThrowingBehaviour : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            throw new System.InvalidOperationException("thrown on entry");
        }
    }

    // The long form, given the animator's controller playable.
    public class PlayableReceiver : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller)
        {
            Journal.Add("PlayableReceiver.Enter " + controller.GetHandle().IsValid() + " " + layerIndex);
        }
        public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash, AnimatorControllerPlayable controller)
        {
            Journal.Add("PlayableReceiver.MachineEnter " + controller.GetHandle().IsValid());
        }
    }
}

namespace KestuTests.Animation
{
    // A script beside an animator: its fixed steps and the root motion it takes over.
    public class AnimatorMoveProbe : MonoBehaviour
    {
        void FixedUpdate() { Journal.Add("Fixed"); }
        void OnAnimatorMove() { Journal.Add("Move"); }
    }
}
