using System;
using System.Threading;
using KestuEngine;
using KestuEngine.Events;
using KestuEngine.Video;

public delegate void IntroFinishedHandler();

// Holds the scene's intro video at its first frame for holdTime seconds of real time, then lets
// it run; letting it run ends the intro. A video that never starts by itself keeps the intro
// waiting for good.
public class VideoIntro : MonoBehaviour
{
    public KestuEvent onFinished = new KestuEvent();
    IntroFinishedHandler finished;
    public float holdTime;
    VideoPlayer player;
    bool isFinished;
    float finishTime;
    float playAt = float.PositiveInfinity;

    public static VideoIntro Instance { get; set; }

    public bool IsFinished
    {
        get { return isFinished; }
        set { isFinished = value; }
    }

    static float Now { get { return Time.realtimeSinceStartup; } }

    // 0 until the end; then how far the video has played, or the real time since the end
    // without a video.
    public float ElapsedTime
    {
        get
        {
            if (!isFinished)
                return 0f;
            if (player != null)
                return (float)player.time;
            return Now - finishTime;
        }
    }

    // A handler of another delegate type raises the runtime's invalid-cast error.
    public void AddFinished(Delegate handler)
    {
        ChangeFinished(handler, true);
    }

    public void RemoveFinished(Delegate handler)
    {
        ChangeFinished(handler, false);
    }

    void ChangeFinished(Delegate handler, bool add)
    {
        IntroFinishedHandler seen = finished;
        while (true)
        {
            var changed = (IntroFinishedHandler)(add ? Delegate.Combine(seen, handler) : Delegate.Remove(seen, handler));
            IntroFinishedHandler before = Interlocked.CompareExchange(ref finished, changed, seen);
            if (before == seen)
                return;
            seen = before;
        }
    }

    public void RunWhenFinished(Action action)
    {
        if (!isFinished)
        {
            Debug.LogFormat(this, GameTexts.IntroActionWaits, name);
            AddFinished(new IntroFinishedHandler(() => action()));
            return;
        }
        Debug.LogFormat(this, GameTexts.IntroActionAtOnce, name);
        action();
    }

    void Awake()
    {
        Instance = this;
    }

    void OnEnable()
    {
        Instance = this;
    }

    void OnDestroy()
    {
        if (Instance == this)
            Instance = null;
    }

    void Start()
    {
        player = GetComponent<VideoPlayer>();
        AddFinished(new IntroFinishedHandler(RaiseFinished));
    }

    void RaiseFinished()
    {
        onFinished.Invoke();
    }

    void Update()
    {
        if (isFinished)
            return;
        if (player == null)
        {
            Finish();
            return;
        }
        if (!player.isPrepared)
            return;
        if (float.IsPositiveInfinity(playAt) && player.isPlaying)
        {
            playAt = Now + holdTime;
            player.Pause();
        }
        if (Now >= playAt)
        {
            player.Play();
            Finish();
        }
    }

    void Finish()
    {
        isFinished = true;
        finishTime = Now;
        IntroFinishedHandler handlers = finished;
        if (handlers == null)
            return;
        Debug.LogFormat(this, GameTexts.IntroFinished, name, handlers.GetInvocationList().Length);
        finished = null;
        handlers();
    }
}
