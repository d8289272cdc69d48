using System.Reflection;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuTest;

// The engine as the game's tests steer it (the natives are exported by the test host).
public static class GameHost
{
    public const int Rate = 48000;
    public const int Block = 512;

    [DllImport("__Internal", EntryPoint = "KestuGameHostStart")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool StartNative();

    [DllImport("__Internal", EntryPoint = "KestuGameHostFrame")]
    public static extern void Frame(double frameClock);

    [DllImport("__Internal", EntryPoint = "KestuGameHostFrameClock")]
    public static extern double FrameClock();

    [DllImport("__Internal", EntryPoint = "KestuGameHostMixBlocks")]
    [return: MarshalAs(UnmanagedType.I1)]
    public static extern bool MixBlocks(int blocks);

    [DllImport("__Internal", EntryPoint = "KestuGameHostLockstep")]
    [return: MarshalAs(UnmanagedType.I1)]
    public static extern bool Lockstep([MarshalAs(UnmanagedType.I1)] bool on);

    [DllImport("__Internal", EntryPoint = "KestuGameHostSetTimeScale")]
    public static extern void SetTimeScale(float scale);

    [DllImport("__Internal", EntryPoint = "KestuGameHostSetFixedStep")]
    public static extern void SetFixedStep(float step);

    [DllImport("__Internal", EntryPoint = "KestuGameHostWorldSteps")]
    public static extern ulong WorldSteps();

    static readonly MethodInfo s_FindObject = typeof(Object).GetMethod("FindObjectFromInstanceID", BindingFlags.NonPublic | BindingFlags.Static);
    static readonly FieldInfo s_CachedPtr = typeof(Object).GetField("m_CachedPtr", BindingFlags.NonPublic | BindingFlags.Instance);

    // The object of an instance id the host made (null when it is gone).
    public static T ObjectOf<T>(int instanceID) where T : Object
    {
        return (T)s_FindObject.Invoke(null, new object[] {instanceID});
    }

    // The native object behind a live wrapper, as the host's exports take it.
    public static System.IntPtr NativeOf(Object wrapper)
    {
        return (System.IntPtr)s_CachedPtr.GetValue(wrapper);
    }

    // The audio output of the test (the host has set the content's layers and sorting layers
    // before the first test).
    public static void Start()
    {
        Assert.IsTrue(StartNative(), "the game host started");
    }

    // Mixes whole blocks until the audio clock reads the given time (a whole number of blocks).
    public static void MixUntil(double seconds)
    {
        int blocks = (int)System.Math.Round((seconds - AudioSettings.dspTime) * Rate / Block);
        Assert.IsTrue(blocks >= 0 && MixBlocks(blocks), "mixed up to " + seconds);
        Assert.AreEqual(seconds, AudioSettings.dspTime);
    }

    // One frame the given length after the last.
    public static void NextFrame(double length)
    {
        Frame(FrameClock() + length);
    }

    // Frames of the given length until the frame clock reads at least the given time.
    public static void FramesUntil(double frameClock, double frameLength)
    {
        double now = FrameClock();
        while (now < frameClock)
        {
            now = System.Math.Min(now + frameLength, frameClock);
            Frame(now);
        }
    }

    // The engine's frame time exactly at t: the first frames after the time reset (one that does
    // not measure and one nominal step of 0.02 s) line the frame clock up with the engine's.
    public static void LineUpFrameTime(double t)
    {
        Frame(0.0);
        Frame((double)0.02f);
        FramesUntil(t, 0.25);
        Assert.AreEqual((float)t, Time.time, "the engine's frame time");
    }
}

// The 2D world stepped by hand, counted.
public sealed class PhysicsProbe
{
    readonly ulong start = GameHost.WorldSteps();

    public int Steps { get { return (int)(GameHost.WorldSteps() - start); } }
}

// Resumes a coroutine once the audio clock has moved on by the given seconds from when the wait
// was made.
public sealed class WaitForDsp : CustomYieldInstruction
{
    readonly double until;

    public WaitForDsp(double seconds)
    {
        if (double.IsNaN(seconds) || double.IsInfinity(seconds))
            throw new System.ArgumentException("WaitForDsp needs a finite number of seconds, not " + seconds);
        until = AudioSettings.dspTime + seconds;
    }

    public override bool keepWaiting { get { return AudioSettings.dspTime < until; } }
}

// Resumes a coroutine in the frame the given number of frames after the one it yielded in.
public sealed class WaitFrames : CustomYieldInstruction
{
    readonly int frames;
    int polls;

    public WaitFrames(int frames)
    {
        this.frames = frames;
    }

    // The first poll comes in the frame of the yield.
    public override bool keepWaiting { get { return polls++ < frames; } }
}

// The audio kit as the game's tests read it back: the trace of every channel start and end at
// its DSP sample, and the mixed output (one float channel at 48 kHz).
public sealed class AudioProbe
{
    public struct ChannelEvent
    {
        public bool start;
        public long dspSample;
        public string resource;
        public long offset;

        public override string ToString()
        {
            return (start ? "start " : "end ") + dspSample + " " + resource + " " + offset;
        }
    }

    [DllImport("__Internal", EntryPoint = "KestuGameHostTracePath")]
    static extern System.IntPtr TracePath();

    [DllImport("__Internal", EntryPoint = "KestuGameHostReadMix")]
    static extern int ReadMix(long first, [In, Out] float[] samples, int count);

    // The channel starts and ends traced since the output opened, oldest first.
    public ChannelEvent[] Trace()
    {
        string path = Marshal.PtrToStringAnsi(TracePath());
        var events = new System.Collections.Generic.List<ChannelEvent>();
        if (string.IsNullOrEmpty(path) || !System.IO.File.Exists(path))
            return events.ToArray();
        using (var stream = new System.IO.FileStream(path, System.IO.FileMode.Open, System.IO.FileAccess.Read, System.IO.FileShare.ReadWrite))
        using (var reader = new System.IO.StreamReader(stream))
        {
            string line;
            while ((line = reader.ReadLine()) != null)
            {
                // "<start|end> <sample> <resource> <offset>"; the resource may hold spaces.
                int first = line.IndexOf(' ');
                int second = first < 0 ? -1 : line.IndexOf(' ', first + 1);
                int last = line.LastIndexOf(' ');
                if (second < 0 || last <= second)
                    throw new System.FormatException("A channel trace line that does not parse: " + line);
                events.Add(new ChannelEvent {
                    start = line.Substring(0, first) == "start",
                    dspSample = long.Parse(line.Substring(first + 1, second - first - 1)),
                    resource = line.Substring(second + 1, last - second - 1),
                    offset = long.Parse(line.Substring(last + 1)),
                });
            }
        }
        return events.ToArray();
    }

    // The traced starts whose resource ends with the given name.
    public long[] StartsOf(string resourceName)
    {
        var starts = new System.Collections.Generic.List<long>();
        foreach (ChannelEvent entry in Trace())
        {
            if (entry.start && entry.resource.EndsWith(resourceName, System.StringComparison.Ordinal))
                starts.Add(entry.dspSample);
        }
        return starts.ToArray();
    }

    // count mixed samples from the DSP sample on; fewer at the end of what is mixed.
    public float[] Mix(long dspSample, int count)
    {
        var samples = new float[count];
        int read = ReadMix(dspSample, samples, count);
        System.Array.Resize(ref samples, read);
        return samples;
    }
}

namespace KestuTest
{
    // A game test: a public instance coroutine method without parameters of a public behaviour
    // class of the test assembly. It runs on a new game object frame by frame and fails by
    // throwing; FrameCap is the number of frames after which it fails for not having ended.
    [System.AttributeUsage(System.AttributeTargets.Method)]
    public sealed class GameTestAttribute : System.Attribute
    {
        public int FrameCap = 3600;
    }

    // Clips the game's tests make (internal calls of the game host).
    public static class GameAudio
    {
        // Mono 48 kHz: an impulse of 1 on its first sample, then silence, samples long (up to
        // 10 s); the host destroys it after the test.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern AudioClip NewMarkerClip(int samples);
    }

    // Lists the game tests and runs one for the host, which steps the frames: Begin starts it,
    // Ended tells when its coroutine has finished, Finish removes it.
    public static class GameTestRunner
    {
        static System.Collections.Generic.List<string> s_Names;
        static System.Collections.Generic.Dictionary<string, System.Reflection.MethodInfo> s_Tests;
        static GameObject s_Holder;
        static bool s_Ended;
        static System.Globalization.CultureInfo s_Culture;

        static void Collect()
        {
            if (s_Tests != null)
                return;
            s_Names = new System.Collections.Generic.List<string>();
            s_Tests = new System.Collections.Generic.Dictionary<string, System.Reflection.MethodInfo>();
            foreach (System.Type type in typeof(GameTestRunner).Assembly.GetTypes())
            {
                foreach (var method in type.GetMethods(System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.DeclaredOnly))
                {
                    if (!method.IsDefined(typeof(GameTestAttribute), false))
                        continue;
                    string name = type.Name + "." + method.Name;
                    if (!IsTestClass(type) || !method.IsPublic || method.IsStatic || !IsCoroutine(method))
                        throw new System.InvalidOperationException("The game test " + name + " is not a public coroutine without parameters of a public behaviour class");
                    if (s_Tests.ContainsKey(name))
                        throw new System.InvalidOperationException("Two game tests are named " + name);
                    s_Tests.Add(name, method);
                    s_Names.Add(name);
                }
            }
        }

        static bool IsTestClass(System.Type type)
        {
            return type.IsPublic && !type.IsAbstract && type.IsSubclassOf(typeof(MonoBehaviour));
        }

        static bool IsCoroutine(System.Reflection.MethodInfo method)
        {
            return method.ReturnType == typeof(System.Collections.IEnumerator) && method.GetParameters().Length == 0;
        }

        public static string[] List()
        {
            Collect();
            return s_Names.ToArray();
        }

        public static int FrameCap(string name)
        {
            Collect();
            System.Reflection.MethodInfo method;
            if (!s_Tests.TryGetValue(name, out method))
                return 0;
            return ((GameTestAttribute)method.GetCustomAttributes(typeof(GameTestAttribute), false)[0]).FrameCap;
        }

        // A listed test, or any coroutine method of a public behaviour class by "<Class>.<Method>"
        // (the harness's own checks run unlisted ones); null when started, else why not.
        public static string Begin(string name)
        {
            Collect();
            System.Reflection.MethodInfo method;
            if (!s_Tests.TryGetValue(name, out method))
                method = Unlisted(name);
            if (method == null)
                return "No game test is named " + name;
            s_Culture = System.Threading.Thread.CurrentThread.CurrentCulture;
            System.Threading.Thread.CurrentThread.CurrentCulture = System.Globalization.CultureInfo.InvariantCulture;
            s_Ended = false;
            s_Holder = new GameObject(name);
            var test = (MonoBehaviour)s_Holder.AddComponent(method.DeclaringType);
            System.Collections.IEnumerator body;
            try
            {
                body = (System.Collections.IEnumerator)method.Invoke(test, null);
            }
            catch (System.Reflection.TargetInvocationException e)
            {
                return (e.InnerException ?? e).ToString();
            }
            if (body == null)
                return "The game test " + name + " gave no coroutine";
            test.StartCoroutine(Drive(body));
            return null;
        }

        static System.Reflection.MethodInfo Unlisted(string name)
        {
            int dot = name.IndexOf('.');
            System.Type type = dot > 0 ? typeof(GameTestRunner).Assembly.GetType(name.Substring(0, dot)) : null;
            if (type == null || !IsTestClass(type))
                return null;
            var method = type.GetMethod(name.Substring(dot + 1), System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.DeclaredOnly);
            return method != null && IsCoroutine(method) ? method : null;
        }

        // The test's coroutine nested in one that notes its end; one that throws never resumes
        // this one, and the host reads the logged exception.
        static System.Collections.IEnumerator Drive(System.Collections.IEnumerator test)
        {
            yield return test;
            s_Ended = true;
        }

        public static bool Ended()
        {
            return s_Ended;
        }

        public static void Finish()
        {
            if (s_Holder != null)
                Object.DestroyImmediate(s_Holder);
            s_Holder = null;
            if (s_Culture != null)
                System.Threading.Thread.CurrentThread.CurrentCulture = s_Culture;
            s_Culture = null;
        }
    }
}
