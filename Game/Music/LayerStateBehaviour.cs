using System;
using KestuEngine;

// A state-machine behaviour that remembers the animator and the layer it runs on, as the state
// callbacks report them.
public abstract class LayerStateBehaviour : StateMachineBehaviour
{
    Animator animator;
    int layer = -1;

    public Animator Animator
    {
        get
        {
            if (animator == null)
                throw new InvalidOperationException(GameTexts.NoAnimatorYet);
            return animator;
        }
    }

    public int Layer
    {
        get { return layer; }
        set { layer = value; }
    }

    public void SetAnimator(Animator candidate)
    {
        if (animator != candidate)
        {
            animator = candidate;
            OnAnimatorChanged();
        }
    }

    protected abstract void OnAnimatorChanged();

    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Report(animator, layerIndex);
    }

    public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Report(animator, layerIndex);
    }

    void Report(Animator reported, int layerIndex)
    {
        layer = layerIndex;
        SetAnimator(reported);
    }
}
