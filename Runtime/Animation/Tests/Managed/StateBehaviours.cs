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

    // Its clone's Awake destroys the object it was armed with (the controller being played):
    // the animator is reset while its behaviours are being cloned.
    public class ResettingBehaviour : StateMachineBehaviour
    {
        static Object s_Victim;
        public static void Arm(Object victim) { s_Victim = victim; }
        void Awake()
        {
            Object victim = s_Victim;
            s_Victim = null;
            if (victim != null)
                Object.DestroyImmediate(victim, true);
        }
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

    // Hears a humanoid animator's IK pass of each layer that asks for it.
    public class AnimatorIKProbe : MonoBehaviour
    {
        void OnAnimatorIK(int layer) { Journal.Add("IK " + layer); }
    }
}

namespace KestuTests.Animation
{
    [SharedBetweenAnimators]
    public class SharedRecorder : StateRecorder
    {
    }

    // What scripts read from animators, as text.
    public static class AnimatorQueries
    {
        // "<name>:<type>" per parameter, joined by ",".
        public static string Parameters(Animator animator)
        {
            AnimatorControllerParameter[] parameters = animator.parameters;
            string[] texts = new string[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
                texts[i] = parameters[i].name + ":" + (int)parameters[i].type;
            return string.Join(",", texts);
        }

        // Whether two animators share their behaviour objects, per class: "<count> <count>
        // same|different|mixed".
        public static string Behaviours(Animator first, Animator second)
        {
            return Compare(first.GetBehaviours<FirstRecorder>(), second.GetBehaviours<FirstRecorder>()) + "|"
                + Compare(first.GetBehaviours<SharedRecorder>(), second.GetBehaviours<SharedRecorder>());
        }

        static string Compare<T>(T[] first, T[] second) where T : StateMachineBehaviour
        {
            int same = 0;
            foreach (T one in first)
                foreach (T other in second)
                    if (ReferenceEquals(one, other))
                        ++same;
            string shared = same == first.Length && same == second.Length ? "same" : same == 0 ? "different" : "mixed";
            return first.Length + " " + second.Length + " " + shared;
        }

        public static string Trigger(Animator animator, string name)
        {
            animator.SetTrigger(Animator.StringToHash(name));
            return "";
        }
        public static string GetBool(Animator animator, string name) { return animator.GetBool(Animator.StringToHash(name)) ? "True" : "False"; }
    }
}

namespace KestuTests.Animation
{
    // Marks each frame in the journal from Update and sets "Next" in the Update of frame 10, as
    // the game's music scripts set their triggers.
    public class MusicDriver : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            Journal.Add("Frame " + m_Frame);
            if (m_Frame == 10)
                GetComponent<Animator>().SetTrigger(Animator.StringToHash("Next"));
            ++m_Frame;
        }
    }
}
