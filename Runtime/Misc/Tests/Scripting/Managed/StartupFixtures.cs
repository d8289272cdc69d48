// Managed side of the start-up manager tests: initialise-on-load targets that record their
// calls, and the resources binding as scripts call it.
using System;
using System.Runtime.CompilerServices;

namespace KestuTests.Startup
{
    public static class Boot
    {
        static string s_Calls = "";

        internal static void Record(string call)
        {
            s_Calls += call + ";";
        }

        public static void First() { Record("First"); }
        public static void Second() { Record("Second"); }

        public static void Throws()
        {
            Record("Throws");
            throw new InvalidOperationException("initialisation failed");
        }

        public static void WithParameter(int value) { Record("WithParameter"); }

        public static string TakeCalls()
        {
            string calls = s_Calls;
            s_Calls = "";
            return calls;
        }
    }

    public class Stateful
    {
        public void Instance() { Boot.Record("Instance"); }
    }

    // Stands for the managed wrapper of a native asynchronous operation.
    public class OperationWrapper
    {
        public void InvokeCompletionEvent() { Boot.Record("Completed"); }
    }

    // The update method of a system that a script put into the player loop.
    public class ScriptSystem
    {
        public void Update() { Boot.Record("ScriptSystem"); }
        public void Throws() { Boot.Record("Throws"); throw new InvalidOperationException("system failed"); }
    }

    public static class Resources
    {
        public static string Request(string path)
        {
            try
            {
                object found = KestuEngine.Resources.GetBuiltinResource(typeof(string), path);
                return found == null ? "null" : "object";
            }
            catch (ArgumentException e)
            {
                return "ArgumentException: " + e.Message;
            }
        }
    }
}

public static class GlobalBoot
{
    public static void Engine() { KestuTests.Startup.Boot.Record("Engine"); }
}

namespace KestuEngine
{
    public sealed class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object GetBuiltinResource(Type type, string path);
    }
}
