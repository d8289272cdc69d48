using KestuEngine;

// A music state: starts its clip on the layer's schedule when entered, and when left schedules
// the layer's next change on the next allowed beat, bar or clip end, ending its clip there.
public class InteractiveMusicState : StateMachineBehaviour
{
    public MusicClip clip;
    public bool loop = true;
    [Tooltip("The type of quantization that is used for transitions")]
    public TransitionQuantization quantization = TransitionQuantization.Bar;
    [Tooltip("Transition can happen every x transition units")]
    public int transitionEvery = 1;
    [Tooltip("How many bars to skip when starting the loop")]
    public int barsToSkip;
    [Tooltip("If this is set, it is played as a one shot when the Audio Clip is stopped")]
    public MusicClip stopClip;
    [Tooltip("if set the music will be played OnStateEnter isntead of waiting for transition")]
    public bool playOnEnter;

    MusicLayerController controller;
    AudioSource source;
    AudioSource stopSource;

    // Where the playing clip stands in its cycle of transitionEvery units.
    public int CyclePosition()
    {
        if (quantization == TransitionQuantization.ClipEnd || quantization == TransitionQuantization.Immediate)
            return 0;
        double unit = quantization == TransitionQuantization.Bar ? controller.beatClock.BarLength : controller.beatClock.BeatLength;
        int count = (int)((double)source.time / unit);
        return transitionEvery == 0 ? count : count % transitionEvery;
    }

    public double NextTransitionTime()
    {
        double t = GameClock.Time;
        switch (quantization)
        {
            case TransitionQuantization.Beat:
                return controller.beatClock.NextBeatAfter(t, UnitsToWait());
            case TransitionQuantization.Bar:
                return controller.beatClock.NextBarAfter(t, UnitsToWait());
            case TransitionQuantization.ClipEnd:
                return t + AudioTimeUtil.RemainingTime(source);
            case TransitionQuantization.Immediate:
                return t;
            default:
                Debug.LogError(string.Format(GameTexts.UnknownQuantization, (int)quantization), this);
                return -1.0;
        }
    }

    // Counted from the boundary at or before now, so a change keeps to the clip's own cycle.
    int UnitsToWait()
    {
        return source.isPlaying ? transitionEvery - CyclePosition() : 1;
    }

    public void Prepare(Animator animator, int layerIndex)
    {
        if (controller == null)
        {
            MusicLayerController[] controllers = animator.GetBehaviours<MusicLayerController>();
            for (int i = 0; i < controllers.Length; i++)
            {
                if (controllers[i].Layer == layerIndex)
                {
                    controller = controllers[i];
                    break;
                }
            }
        }
        if (source == null)
        {
            source = CreateSource(animator.gameObject);
            source.loop = loop;
            source.outputAudioMixerGroup = controller.mixerGroup;
            if (clip != null)
            {
                source.clip = clip.clip;
                source.volume = clip.volume;
            }
        }
        if (stopSource == null && stopClip != null)
        {
            stopSource = CreateSource(animator.gameObject);
            stopSource.loop = false;
            stopSource.clip = stopClip.clip;
            stopSource.outputAudioMixerGroup = controller.mixerGroup;
            stopSource.volume = stopClip.volume;
        }
    }

    public static AudioSource CreateSource(GameObject owner)
    {
        AudioSource created = owner.AddComponent<AudioSource>();
        created.playOnAwake = false;
        created.reverbZoneMix = 0f;
        return created;
    }

    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Play(animator, layerIndex);
    }

    public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        ScheduleEnd();
    }

    void Play(Animator animator, int layerIndex)
    {
        Prepare(animator, layerIndex);
        controller.CurrentState = this;
        if (clip == null)
            return;
        int skip = controller.beatClock.BarsToSamples(source.clip.frequency, barsToSkip);
        source.volume = clip.volume;
        source.timeSamples = skip;
        if (!playOnEnter)
            source.PlayScheduled(controller.ScheduledTime);
        else
            source.Play();
    }

    void ScheduleEnd()
    {
        controller.Schedule(this);
        source.SetScheduledEndTime(controller.ScheduledTime);
        if (stopClip != null)
            stopSource.PlayScheduled(controller.ScheduledTime);
    }
}
