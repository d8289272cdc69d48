using KestuEngine;

// A target that catches balls of its own variant; a ball of another variant sounds its switch cue.
public class VariantCatcher : BallTarget
{
    public SoundCue switchCue;
}
