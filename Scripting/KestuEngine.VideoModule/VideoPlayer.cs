using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.Video
{
    // A component that plays a video from a VideoClip or a URL. Play before the video is
    // prepared prepares it first; what happens to the playback comes back through the events,
    // raised by the engine in the frame's video update (PreUpdate), never inside a call.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class VideoPlayer : Behaviour
    {
        public delegate void EventHandler(VideoPlayer source);
        public delegate void ErrorEventHandler(VideoPlayer source, string message);
        public delegate void FrameReadyEventHandler(VideoPlayer source, long frameIdx);
        public delegate void TimeEventHandler(VideoPlayer source, double seconds);

        // Play started the playback.
        public event EventHandler started;
        // The preparation finished: the first frame can be read.
        public event EventHandler prepareCompleted;
        // "VideoPlayer cannot play " and the source, with the reason when there is one.
        public event ErrorEventHandler errorReceived;
        // The end of the movie, or the loop point of a looping one.
        public event EventHandler loopPointReached;
        // Every new frame, once frame-ready events are enabled on the player.
        public event FrameReadyEventHandler frameReady;
        public event EventHandler frameDropped;
        // A seek asked through time or frame (or the rewind of Play) is done.
        public event EventHandler seekCompleted;
        // The playback re-synchronised itself to its reference clock, at this time.
        public event TimeEventHandler clockResyncOccurred;

        public extern bool isPrepared { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Seconds of the last frame shown; 0 without a playback. A set time is sought (after the
        // preparation when it has not finished); it must be a finite number.
        public extern double time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The last frame shown; -1 without a playback.
        public extern long frame { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Play();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Pause();

        // The engine's callbacks, one per event.
        static void InvokeStartedCallback_Internal(VideoPlayer source)
        {
            EventHandler handler = source.started;
            if (handler != null)
                handler(source);
        }

        static void InvokePrepareCompletedCallback_Internal(VideoPlayer source)
        {
            EventHandler handler = source.prepareCompleted;
            if (handler != null)
                handler(source);
        }

        static void InvokeErrorReceivedCallback_Internal(VideoPlayer source, string message)
        {
            ErrorEventHandler handler = source.errorReceived;
            if (handler != null)
                handler(source, message);
        }

        static void InvokeLoopPointReachedCallback_Internal(VideoPlayer source)
        {
            EventHandler handler = source.loopPointReached;
            if (handler != null)
                handler(source);
        }

        static void InvokeFrameReadyCallback_Internal(VideoPlayer source, long frameIdx)
        {
            FrameReadyEventHandler handler = source.frameReady;
            if (handler != null)
                handler(source, frameIdx);
        }

        static void InvokeFrameDroppedCallback_Internal(VideoPlayer source)
        {
            EventHandler handler = source.frameDropped;
            if (handler != null)
                handler(source);
        }

        static void InvokeSeekCompletedCallback_Internal(VideoPlayer source)
        {
            EventHandler handler = source.seekCompleted;
            if (handler != null)
                handler(source);
        }

        static void InvokeClockResyncOccurredCallback_Internal(VideoPlayer source, double seconds)
        {
            TimeEventHandler handler = source.clockResyncOccurred;
            if (handler != null)
                handler(source, seconds);
        }
    }
}
