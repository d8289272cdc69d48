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
}
