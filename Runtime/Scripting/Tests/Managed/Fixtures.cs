// Managed side of the scripting bridge tests. Methods whose frames the tests read are kept
// out of line, so the stack traces show them.
using System;
using System.Runtime.CompilerServices;
using System.Threading;
using KestuEngine;

namespace KestuTests
{
    public static class Fixtures
    {
        [MethodImpl(MethodImplOptions.NoInlining)]
        static void Leaf()
        {
            throw new InvalidOperationException("boom");
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void Throw()
        {
            Leaf();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static int ParseBadNumber()
        {
            return int.Parse("not a number");
        }

        public static void Empty()
        {
        }

        public static bool IsPositive(int value)
        {
            return value > 0;
        }

        public static int Twice(int value)
        {
            return 2 * value;
        }

        public static string Greet(string name)
        {
            return "Hello " + name;
        }

        public static void MakeObject(out object result)
        {
            result = "made";
        }

        public static void CopyOut(ref int kept, out int made)
        {
            made = kept;
        }

        public static string Describe(bool flag, int number, float single, double twice, DayOfWeek day, long big, IntPtr pointer, ulong unsigned)
        {
            return string.Format("{0} {1} {2} {3} {4} {5} {6} {7}", flag, number, single, twice, day, big, pointer.ToInt64(), unsigned);
        }

        public static float SumVector(Vector3 value)
        {
            return value.x + value.y + value.z;
        }

        public static int FirstOnly(int value)
        {
            return value;
        }

        // Registered natively before the runtime starts, in the engine's injected-result form.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ReadPositionInjected(Transform transform, out Vector3 position);

        public static Vector3 ReadPosition(Transform transform)
        {
            Vector3 position;
            ReadPositionInjected(transform, out position);
            return position;
        }

        // The thread's exception is unhandled: it reaches the runtime's unhandled-exception hook.
        public static void ThrowOnThread()
        {
            Thread thread = new Thread(ThrowOnThreadBody);
            thread.Start();
            thread.Join();
        }

        static void ThrowOnThreadBody()
        {
            throw new InvalidOperationException("thread boom");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void LogFromNative(int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Replaceable();

        public static int CallReplaceable()
        {
            return Replaceable();
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void Log(int mode)
        {
            LogFromNative(mode);
        }
    }

    public enum Big : long
    {
        Small,
        Large = 1L << 40,
    }

    public class WithEnumField
    {
        public Big size;
    }

    public struct Pair<T>
    {
        public T first;
        public T second;
    }

    public class WithGenericFields
    {
        public Pair<long> pair;
        public System.Collections.Generic.List<int> list;
        public Pair<int>[] pairs;
    }

    public interface IShape
    {
    }

    public abstract class Shape : IShape
    {
    }

    public class Constructed
    {
        public int value;

        public Constructed()
        {
            value = 7;
        }
    }

    public class ThrowingConstructor
    {
        public ThrowingConstructor()
        {
            throw new InvalidOperationException("ctor boom");
        }
    }

    public struct Counter
    {
        public int value;

        public void Increment()
        {
            value++;
        }
    }

    public class Lookup
    {
        public void Overload(int a, int b) { }
        public void Overload(int a) { }
        public void Awake(int a) { }
        public void Awake() { }
        public static void Shared() { }
        public void Generic<T>() { }
        public void Generic() { }
        public void Declared() { }
    }

    public class DerivedLookup : Lookup
    {
        public new void Overload(int a) { }
        public void Own() { }
    }

    public class MostDerivedLookup : DerivedLookup
    {
    }

    public static class Raisers
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Raise(int which);

        // "type|message" of what the native body raised, or "none".
        public static string Catch(int which)
        {
            try
            {
                Raise(which);
                return "none";
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }
    }
}

namespace KestuTests
{
    // Wrapper classes whose constructors record that they ran, one of them failing.
    public class ConstructedWrapper : KestuEngine.Object
    {
        static int constructed;
        public ConstructedWrapper() { ++constructed; }
        public static int Constructed() { return constructed; }
    }

    public class ThrowingWrapper : KestuEngine.Object
    {
        public ThrowingWrapper() { throw new InvalidOperationException("constructor failed"); }
    }

    // Stand-ins for table callbacks: the tests put them in table slots.
    public static class TableCallbacks
    {
        public static void ThrowingFocusChanged(bool focus)
        {
            throw new InvalidOperationException("focus");
        }

        public static void ThrowingCapture()
        {
            throw new InvalidOperationException("capture");
        }

        public static int NoGUITarget(Type type, string methodName)
        {
            return -1;
        }

        public static int SecondDisplayGUITarget(Type type, string methodName)
        {
            return methodName == "OnGUI" ? 3 : 0;
        }
    }
}
