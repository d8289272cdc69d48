using System.Globalization;
using KestuEngine;
using KestuEngine.Video;

// Follows the scene's intro video frame by frame and prints what it saw: when the prepared
// video was held and for how long of real time, when the intro ended, the segment player's jumps
// at 4 s back to 1 s and, after a seek to 4.25 s, to 1.25 s, and each start of the cue sound (at
// 2 s of the video) as the source begins to play.
public class VideoIntroCheck : MonoBehaviour
{
    VideoPlayer player;
    VideoIntro intro;
    AudioSource source;
    float heldAt = -1f;
    bool ended;
    bool wasPlaying;
    double lastTime;
    int jumps;
    int cues;
    bool sought;

    static string Dec(double value)
    {
        return value.ToString("0.00", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        player = GetComponent<VideoPlayer>();
        intro = GetComponent<VideoIntro>();
        source = GetComponent<AudioSource>();
        Time.timeScale = 0f;
        Debug.Log("Intro check: the game paused");
    }

    void LateUpdate()
    {
        float now = Time.realtimeSinceStartup;
        if (heldAt < 0f && player.isPrepared && !player.isPlaying)
        {
            heldAt = now;
            Debug.Log("Intro check: held at its first frame, ended " + intro.IsFinished + ", elapsed " + Dec(intro.ElapsedTime));
        }
        if (!ended && intro.IsFinished)
        {
            ended = true;
            Debug.Log("Intro check: ended after " + Dec(now - heldAt) + " s of real time held, playing " + player.isPlaying);
        }
        double time = player.time;
        if (ended && time < lastTime - 1.0 && jumps < 3)
        {
            jumps++;
            Debug.Log("Intro check: jumped from " + Dec(lastTime) + " s to " + Dec(time) + " s");
        }
        lastTime = time;
        // After the first loop, past 2.5 s once: a seek beyond the end, whose overshoot the jump keeps.
        if (jumps == 1 && !sought && time >= 2.5)
        {
            sought = true;
            player.time = 4.25;
            Debug.Log("Intro check: sought to 4.25 s");
        }
        bool playing = source.isPlaying;
        if (playing && !wasPlaying && cues < 4)
        {
            cues++;
            Debug.Log("Intro check: cue " + cues + " at video time " + Dec(time) + " s");
        }
        wasPlaying = playing;
    }
}
