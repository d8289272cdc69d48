// The audio clock, a scheduled start, the extension manager's per-update hook, a clip's reader,
// the animator's name hash and a trigger set by hash (against a field write), each count times.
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

        static Animator s_Animator;

        // A plain object whose field the trigger anchor writes.
        sealed class TriggerHolder
        {
            public int trigger;
        }
        static readonly TriggerHolder s_Holder = new TriggerHolder();

        public static void PrepareAnimator(Animator animator) { s_Animator = animator; }

        public static int SetTriggerID(int count)
        {
            Animator animator = s_Animator;
            int next = Animator.StringToHash("Next");
            for (int i = 0; i < count; i++)
                animator.SetTrigger(next);
            return count;
        }

        public static int TriggerFieldWrites(int count)
        {
            TriggerHolder holder = s_Holder;
            for (int i = 0; i < count; i++)
                holder.trigger = i;
            return holder.trigger;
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
