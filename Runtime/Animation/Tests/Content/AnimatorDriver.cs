using KestuEngine;

// Drives the scene's animator from a script: a trigger set in one frame is used up by the
// state machine's transition in the player loop before the script looks again.
public class AnimatorDriver : MonoBehaviour
{
    Animator animator;
    int frame;

    void Start()
    {
        animator = GetComponent<Animator>();
        Debug.Log("Animator bound: " + animator.hasBoundPlayables + ", parameters " + animator.parameters.Length);
    }

    void Update()
    {
        ++frame;
        int next = Animator.StringToHash("Next");
        if (frame == 5)
        {
            animator.SetTrigger("Next");
            Debug.Log("Animator trigger set: " + animator.GetBool(next));
        }
        else if (frame == 6)
        {
            Debug.Log("Animator trigger used by the state machine: " + !animator.GetBool(next));
        }
    }
}
