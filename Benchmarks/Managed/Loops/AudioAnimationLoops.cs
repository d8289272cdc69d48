// The audio clock, a scheduled start, the extension manager's per-update hook, a clip's reader
// and the animator's name hash, each count times.
using KestuEngine;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        static AudioClip s_ReaderClip;
        static AudioSource s_Source;

        public static void PrepareSource(AudioSource source) { s_Source = source; }

        // Each call queues the source's start anew; the next audio update would apply the last.
        public static int PlayScheduled(int count)
        {
            AudioSource source = s_Source;
            for (int i = 0; i < count; i++)
                source.PlayScheduled(12.5 + i);
            return count;
        }
        static float[] s_ReaderBuffer = new float[1024];

        public static int DspTime(int count)
        {
            double sum = 0;
            for (int i = 0; i < count; i++)
                sum += AudioSettings.dspTime;
            return (int)sum;
        }

        public static int ExtensionManagerUpdate(int count)
        {
            for (int i = 0; i < count; i++)
                AudioSettings.InvokeOnAudioManagerUpdate();
            return count;
        }

        public static int StringToHash(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += Animator.StringToHash("MusicStateTrigger");
            return sum;
        }

        // A clip whose reader writes a ramp, as a script-made stream does.
        public static void PrepareReader()
        {
            s_ReaderClip = (AudioClip)System.Activator.CreateInstance(typeof(AudioClip), true);
            s_ReaderClip.m_PCMReaderCallback += data =>
            {
                for (int i = 0; i < data.Length; i++)
                    data[i] = i * (1.0f / 1024.0f);
            };
        }

        public static AudioClip ReaderClip() { return s_ReaderClip; }
        public static float[] ReaderBuffer() { return s_ReaderBuffer; }
    }
}
