using System.Collections.Generic;
using KestuEngine;

// A state that silences its layer: on entry every source of the animator's object that plays
// into the layer's group stops.
public class MusicStopState : LayerStateBehaviour
{
    MusicLayerController controller;
    readonly List<AudioSource> sources = new List<AudioSource>();

    protected override void OnAnimatorChanged()
    {
        MusicLayerController[] controllers = Animator.GetBehaviours<MusicLayerController>();
        for (int i = 0; i < controllers.Length; i++)
        {
            if (controllers[i].Layer == Layer)
            {
                controller = controllers[i];
                return;
            }
        }
    }

    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        base.OnStateEnter(animator, stateInfo, layerIndex);
        animator.GetComponents(sources);
        for (int i = 0; i < sources.Count; i++)
        {
            if (sources[i].outputAudioMixerGroup == controller.mixerGroup)
                sources[i].Stop();
        }
        sources.Clear();
    }
}
