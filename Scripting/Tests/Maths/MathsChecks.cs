using System;
using KestuEngine;

namespace KestuTest
{
    // Float checks of the maths tests: exact bits (0 and -0 differ), any NaN matching any NaN,
    // and closeness for results that go through sines and cosines.
    static class MathsChecks
    {
        public static void Same(float expected, float actual, string what = null)
        {
            if (float.IsNaN(expected) && float.IsNaN(actual))
                return;
            Assert.AreEqualBits(expected, actual, what);
        }

        public static void Same(Vector3 expected, Vector3 actual, string what = null)
        {
            Same(expected.x, actual.x, With(what, "x"));
            Same(expected.y, actual.y, With(what, "y"));
            Same(expected.z, actual.z, With(what, "z"));
        }

        public static void Close(float expected, float actual, float tolerance, string what = null)
        {
            if (!(Math.Abs(expected - actual) <= tolerance))
                Assert.Fail(With(what, "expected " + expected.ToString("R") + " within " + tolerance.ToString("R") + ", got " + actual.ToString("R")));
        }

        public static void Close(Vector3 expected, Vector3 actual, string what = null)
        {
            Close(expected.x, actual.x, 1e-6f, With(what, "x"));
            Close(expected.y, actual.y, 1e-6f, With(what, "y"));
            Close(expected.z, actual.z, 1e-6f, With(what, "z"));
        }

        static string With(string what, string part)
        {
            return what == null ? part : what + "." + part;
        }
    }
}
