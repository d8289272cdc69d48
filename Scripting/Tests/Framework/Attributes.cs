using System;

namespace KestuTest
{
    // A test: a public instance method without parameters of a public class of this assembly.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class TestAttribute : Attribute
    {
    }

    // One case of a table test: the method runs once per attribute with these arguments
    // (converted to the parameter types), as "<Class>.<Method>_<case index>".
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class TestCaseAttribute : Attribute
    {
        public readonly object[] Arguments;

        public TestCaseAttribute(params object[] arguments)
        {
            Arguments = arguments ?? new object[] {null};
        }
    }

    // A test of what a process does on first use (as an application launch): class initialisers
    // that run once, state made once per process. It runs as the first test of its process: the
    // host runs it in a child process of its own when other tests ran before it. The reason says
    // what it needs of a new process.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class InFreshProcessAttribute : Attribute
    {
        public readonly string Reason;

        public InFreshProcessAttribute(string reason)
        {
            Reason = reason;
        }
    }
}
