using KestuEngine;
using KestuEngine.Audio;

// One per music layer: the layer's tempo and output group, and the moment of its next music
// change, shared by the layer's states.
public class MusicLayerController : LayerStateBehaviour
{
    public AudioMixerGroup mixerGroup;
    public BeatClock beatClock = new BeatClock();
    public bool resetTriggers = true;
    public string parameterName = "";

    InteractiveMusicState currentState;
    int parameterHash;

    public double ScheduledTime { get; set; }

    public InteractiveMusicState CurrentState
    {
        get { return currentState; }
        set { currentState = value; }
    }

    protected override void OnAnimatorChanged()
    {
        ScheduledTime = beatClock.NextBar(GameClock.Time);
        currentState = null;
        parameterHash = string.IsNullOrEmpty(parameterName) ? -1 : Animator.StringToHash(parameterName);
    }

    public void Schedule(InteractiveMusicState state)
    {
        ScheduledTime = state.NextTransitionTime();
        if (resetTriggers)
            GameUtil.ResetAllTriggers(Animator);
        currentState = null;
    }

    public void SetParameter(float value)
    {
        if (parameterHash != -1)
            Animator.SetFloat(parameterHash, value);
    }
}
