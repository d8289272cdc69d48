using KestuEngine;
using KestuEngine.Video;

// Keeps the video of its object looping over one segment, given in seconds or in frames, and
// silences an audio source when it takes over.
public class VideoFramePlayer : MonoBehaviour
{
    public bool useTime = true;
    public double startTime;
    public double endTime = 4.0;
    public long startFrame;
    public long endFrame = 100;
    public bool playOnStart;
    public AudioSource audioToSilence;
    VideoPlayer player;

    public double SegmentLength { get { return endTime - startTime; } }
    public long SegmentFrames { get { return endFrame - startFrame; } }

    public bool IsPastEnd
    {
        get { return useTime ? player.time >= endTime : player.frame >= endFrame; }
    }

    public void ClampFrames()
    {
        if (endFrame < startFrame)
            endFrame = startFrame;
    }

    // Past the end the overshoot is kept: one segment length back, not to the segment's start.
    public void PlaySegment()
    {
        if (audioToSilence != null)
        {
            audioToSilence.Stop();
            audioToSilence.enabled = false;
        }
        if (useTime)
        {
            double t = player.time;
            player.time = t <= endTime ? startTime : t - (endTime - startTime);
        }
        else
        {
            long f = player.frame;
            player.frame = f <= endFrame ? startFrame : f + startFrame - endFrame;
        }
        if (!player.isPlaying)
            player.Play();
    }

    void Start()
    {
        player = GetComponent<VideoPlayer>();
        if (playOnStart && player != null)
            PlaySegment();
    }

    void Update()
    {
        if (player != null && IsPastEnd)
            PlaySegment();
    }
}
