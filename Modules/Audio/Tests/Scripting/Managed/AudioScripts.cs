// Scripts that read and reset the audio configuration the way the game's time base does, and
// record the configuration-changed events they receive.
using System.Globalization;
using KestuEngine;

namespace KestuTests.Audio
{
    public static class AudioScripts
    {
        static string s_Log = "";
        static bool s_ResetInHandler;

        public static string DspTime()
        {
            return AudioSettings.dspTime.ToString("R", CultureInfo.InvariantCulture);
        }

        public static int OutputSampleRate()
        {
            return AudioSettings.outputSampleRate;
        }

        // The listener the extension manager's update extends.
        public static string CurrentListener()
        {
            Object listener = AudioExtensionManager.GetAudioListener();
            return listener == null ? "none" : listener.name;
        }

        public static string Configuration()
        {
            AudioConfiguration c = AudioSettings.GetConfiguration();
            return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4}", (int)c.speakerMode, c.dspBufferSize, c.sampleRate, c.numRealVoices, c.numVirtualVoices);
        }

        public static bool Reset(int speakerMode, int dspBufferSize, int sampleRate, int realVoices, int virtualVoices)
        {
            AudioConfiguration c = AudioSettings.GetConfiguration();
            c.speakerMode = (AudioSpeakerMode)speakerMode;
            c.dspBufferSize = dspBufferSize;
            c.sampleRate = sampleRate;
            c.numRealVoices = realVoices;
            c.numVirtualVoices = virtualVoices;
            return AudioSettings.Reset(c);
        }

        // A clip's values as scripts read them; "null" when the clip is gone.
        public static string ClipValues(AudioClip clip)
        {
            try
            {
                return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3}", clip.length.ToString("R", CultureInfo.InvariantCulture), clip.samples, clip.frequency, clip.ambisonic);
            }
            catch (System.NullReferenceException)
            {
                return "null";
            }
        }

        // One of the play forms the game uses, by number: 0 Play(), 1 Play(delay), 2 PlayDelayed,
        // 3 PlayScheduled, 4 SetScheduledEndTime; "" or the exception's type.
        public static string PlayForm(AudioSource source, int form, double argument)
        {
            try
            {
                switch (form)
                {
                    case 0: source.Play(); break;
                    case 1: source.Play((ulong)argument); break;
                    case 2: source.PlayDelayed((float)argument); break;
                    case 3: source.PlayScheduled(argument); break;
                    default: source.SetScheduledEndTime(argument); break;
                }
                return "";
            }
            catch (System.Exception e)
            {
                return e.GetType().Name;
            }
        }

        // The game's music start: PlayScheduled ahead of the audio clock and the end length
        // seconds later; the start time it asked for.
        public static string ScheduleAhead(AudioSource source, double ahead, double length)
        {
            double start = AudioSettings.dspTime + ahead;
            source.PlayScheduled(start);
            source.SetScheduledEndTime(start + length);
            return start.ToString("R", CultureInfo.InvariantCulture);
        }

        public static string SourceTime(AudioSource source)
        {
            return source.time.ToString("R", CultureInfo.InvariantCulture);
        }

        // isPlaying after Play() and then after Stop(), as "True False".
        public static string PlayThenStop(AudioSource source)
        {
            source.Play();
            bool queued = source.isPlaying;
            source.Stop();
            return queued + " " + source.isPlaying;
        }

        static int s_ReaderThread;

        // A reader that fills the buffer with its index and notes the thread it ran on.
        public static void SetCountingReader(AudioClip clip)
        {
            clip.m_PCMReaderCallback += data =>
            {
                s_ReaderThread = System.Threading.Thread.CurrentThread.ManagedThreadId;
                for (int i = 0; i < data.Length; i++)
                    data[i] = i;
            };
        }

        // Whether the last reader call ran on another thread than this one.
        public static bool ReaderRanElsewhere()
        {
            return s_ReaderThread != 0 && s_ReaderThread != System.Threading.Thread.CurrentThread.ManagedThreadId;
        }

        public static string PluginNames()
        {
            return AudioSettings.GetSpatializerPluginName() + "|" + AudioSettings.GetAmbisonicDecoderPluginName();
        }

        public static void Listen(bool resetInHandler)
        {
            s_ResetInHandler = resetInHandler;
            AudioSettings.OnAudioConfigurationChanged += OnChanged;
        }

        public static void StopListening()
        {
            AudioSettings.OnAudioConfigurationChanged -= OnChanged;
        }

        public static string TakeLog()
        {
            string log = s_Log;
            s_Log = "";
            return log;
        }

        static void OnChanged(bool deviceWasChanged)
        {
            s_Log += deviceWasChanged ? "device;" : "configuration;";
            if (s_ResetInHandler)
                AudioSettings.Reset(AudioSettings.GetConfiguration());
        }
    }
}

namespace KestuTests.Audio
{
    // Script filters: each notes what its last block looked like.
    public class DoublingFilter : MonoBehaviour
    {
        public static int Calls;
        public static int LastLength;
        public static int LastChannels;

        void OnAudioFilterRead(float[] data, int channels)
        {
            Calls++;
            LastLength = data.Length;
            LastChannels = channels;
            for (int i = 0; i < data.Length; i++)
                data[i] *= 2.0f;
        }

        public static string Report()
        {
            return Calls + " " + LastLength + " " + LastChannels;
        }

        public static void ResetReport()
        {
            Calls = 0;
            LastLength = 0;
            LastChannels = 0;
        }
    }

    // Throws on the calls counted down by ThrowCount, doubling its block first.
    public class ThrowingFilter : MonoBehaviour
    {
        public static int Calls;
        public static int ThrowCount;

        public static void Arm(int count)
        {
            ThrowCount = count;
        }

        public static int CallCount()
        {
            return Calls;
        }

        void OnAudioFilterRead(float[] data, int channels)
        {
            Calls++;
            for (int i = 0; i < data.Length; i++)
                data[i] *= 2.0f;
            if (ThrowCount > 0)
            {
                ThrowCount--;
                throw new System.InvalidOperationException("filter failed");
            }
        }
    }

    // A sound of its own: a constant level.
    public class GeneratorFilter : MonoBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; i++)
                data[i] = 0.25f;
        }
    }
}
