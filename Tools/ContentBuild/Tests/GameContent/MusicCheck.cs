using KestuEngine;

// Changes the music from outside the game's scenes at chosen DSP samples: once Home is ready and
// the output has passed each sample, the music animator gets that step's trigger ("MusicL1" inside
// bar 4, then "MusicL2" while Level1 plays its first two-bar cycle).
public class MusicCheck : MonoBehaviour
{
    static readonly long[] TriggerSamples = {300000, 450000};
    static readonly string[] Triggers = {"MusicL1", "MusicL2"};
    int fired;

    [RuntimeInitializeOnLoadMethod]
    static void Create()
    {
        GameObject watcher = new GameObject("MusicCheck");
        DontDestroyOnLoad(watcher);
        watcher.AddComponent<MusicCheck>();
    }

    void Update()
    {
        if (fired == Triggers.Length || LevelLoader.Instance == null || !LevelLoader.Instance.IsReady || SceneAnimatorFlow.Instance == null)
            return;
        long sample = (long)(AudioSettings.dspTime * AudioSettings.outputSampleRate);
        if (sample < TriggerSamples[fired])
            return;
        string trigger = Triggers[fired++];
        SceneAnimatorFlow.Instance.animator.SetTrigger(trigger);
        Debug.Log("Music check: " + trigger + " set at DSP sample " + sample + ", game time " + GameClock.Time.ToString("R"));
    }
}
