using KestuEngine;

// A script class that is no behaviour: a description may not put it on a game object.
public class NotABehaviour : ScriptableObject
{
    public int value;
}

// Stand-ins of the game's classes the content rules name, with the fields the rules read.
public class ProgressStore : ScriptableObject
{
    public int managerSceneIndex;
    public int firstSceneIndex = 1;
    public int firstLevelIndex = 2;
    public string[] sceneNames;
}

public class GameBootstrap : MonoBehaviour
{
}

[System.Serializable]
public class BeatClock
{
    public float bpm = 120f;
    public int beatsPerBar = 4;
}

public class MusicClock : ScriptableObject
{
    public BeatClock beatClock = new BeatClock();
}

public class SoundSequence : ScriptableObject
{
}

public class SoundCue : MonoBehaviour
{
}

public class SharedListSoundCue : SoundCue
{
    public SoundSequence sequence;
    public int order;
}

public class BallTarget : MonoBehaviour
{
}

public class BeatReaction : BallTarget
{
}

public class StepPortal : BeatReaction
{
}

public class TriggerEntry : ScriptableObject
{
}

public class SceneAnimatorFlow : MonoBehaviour
{
    public TriggerEntry[] levelEntries;
    public TriggerEntry[] levelEntriesB;
    public TriggerEntry[] secondaryEntries;
}

// The music state behaviours the content rules name.
public class MusicLayerController : StateMachineBehaviour
{
}

public class MusicStopState : StateMachineBehaviour
{
}

public class InteractiveMusicState : StateMachineBehaviour
{
}
