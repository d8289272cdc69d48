using KestuEngine;

// The game's music controller with the game's own state behaviours: its parameters, its behaviour
// list (one layer controller per layer, shared by the layer's states), and a trigger's transition
// exiting the state left before entering the state entered.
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
            Debug.Log("Before the trigger: " + Describe());
            animator.SetTrigger("MusicL1");
        }
        if (frames == 4)
            Debug.Log("After the trigger: " + Describe());
    }

    // Each layer controller's layer and current state (the position of that state's behaviour among
    // the music states). A state's exit clears its controller's current state and the next state's
    // entry sets it, so a current state after a change shows the exit ran first.
    string Describe()
    {
        InteractiveMusicState[] states = animator.GetBehaviours<InteractiveMusicState>();
        string text = "";
        foreach (MusicLayerController controller in animator.GetBehaviours<MusicLayerController>())
            text += " layer " + controller.Layer + " state " + System.Array.IndexOf(states, controller.CurrentState);
        return text.Trim();
    }
}
