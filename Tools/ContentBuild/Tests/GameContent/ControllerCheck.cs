using System.Collections.Generic;
using KestuEngine;

// Stand-ins of the game's music state behaviours that record their calls.
public abstract class RecordedState : StateMachineBehaviour
{
    public static readonly List<string> calls = new List<string>();

    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Record("Enter", stateInfo, layerIndex); }
    public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { Record("Exit", stateInfo, layerIndex); }

    void Record(string call, AnimatorStateInfo stateInfo, int layerIndex)
    {
        string state = "?";
        // The full path hash names the state: "<layer>.<state>".
        foreach (string layer in new[] {"Main", "Bonus"})
            foreach (string name in new[] {"Silence", "Home", "Level1", "Level2", "Level3", "Off", "Bonus"})
                if (stateInfo.fullPathHash == Animator.StringToHash(layer + "." + name))
                    state = name;
        calls.Add(layerIndex + "/" + state + "/" + GetType().Name + "." + call);
    }
}

public class MusicLayerController : RecordedState {}
public class MusicStopState : RecordedState {}
public class InteractiveMusicState : RecordedState {}

// The controller's parameters and behaviours as the animator reports them, and the calls of a
// trigger's transition.
public class ControllerCheck : MonoBehaviour
{
    public Animator animator;
    int frames;

    void Start()
    {
        string parameters = "";
        foreach (AnimatorControllerParameter parameter in animator.parameters)
            parameters += " " + parameter.name + ":" + (int)parameter.type;
        Debug.Log("Parameters:" + parameters);
        string behaviours = "";
        foreach (StateMachineBehaviour behaviour in animator.GetBehaviours<StateMachineBehaviour>())
            behaviours += " " + behaviour.GetType().Name;
        Debug.Log("Behaviours:" + behaviours);
    }

    void Update()
    {
        ++frames;
        if (frames == 3)
        {
            RecordedState.calls.Clear();
            animator.SetTrigger("MusicL1");
        }
        if (frames == 6)
            Debug.Log("Calls after the trigger: " + string.Join(" ", RecordedState.calls.ToArray()));
    }
}
