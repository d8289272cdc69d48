using KestuEngine;

// Changes the music from outside the game's scenes at a chosen DSP sample: once Home is ready
// and the output has passed the sample, the music animator gets the "MusicL1" trigger.
public class MusicCheck : MonoBehaviour
{
    const long TriggerSample = 300000;
    bool fired;

    [RuntimeInitializeOnLoadMethod]
    static void Create()
    {
        GameObject watcher = new GameObject("MusicCheck");
        DontDestroyOnLoad(watcher);
        watcher.AddComponent<MusicCheck>();
    }

    void Update()
    {
        if (fired || LevelLoader.Instance == null || !LevelLoader.Instance.IsReady || SceneAnimatorFlow.Instance == null)
            return;
        long sample = (long)(AudioSettings.dspTime * AudioSettings.outputSampleRate);
        if (sample < TriggerSample)
            return;
        fired = true;
        SceneAnimatorFlow.Instance.animator.SetTrigger("MusicL1");
        Debug.Log("Music check: MusicL1 set at DSP sample " + sample + ", game time " + GameClock.Time.ToString("R"));
    }
}
