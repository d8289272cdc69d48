using System;
using System.Collections;

namespace KestuTest
{
    // A failed check; the runner reports its message and where it was raised.
    public sealed class AssertionException : Exception
    {
        public AssertionException(string message) : base(message)
        {
        }
    }

    // Checks of the managed tests. Comparisons go through System.Object, so engine objects
    // compare by reference here; tests spell out the engine's null rule with ==.
    public static class Assert
    {
        public static void Fail(string message)
        {
            throw new AssertionException(message);
        }

        public static void IsTrue(bool condition, string message = null)
        {
            if (!condition)
                Fail(message ?? "expected true");
        }

        public static void IsFalse(bool condition, string message = null)
        {
            if (condition)
                Fail(message ?? "expected false");
        }

        public static void IsNull(object value, string message = null)
        {
            if (value != null)
                Fail(With(message, "expected a null reference, got " + Describe(value)));
        }

        public static void IsNotNull(object value, string message = null)
        {
            if (value == null)
                Fail(message ?? "expected a reference, got null");
        }

        public static void AreSame(object expected, object actual, string message = null)
        {
            if (!ReferenceEquals(expected, actual))
                Fail(With(message, "expected the same reference as " + Describe(expected) + ", got " + Describe(actual)));
        }

        public static void AreNotSame(object expected, object actual, string message = null)
        {
            if (ReferenceEquals(expected, actual))
                Fail(With(message, "expected another reference than " + Describe(expected)));
        }

        // Equal by Equals; arrays and lists element by element.
        public static void AreEqual(object expected, object actual, string message = null)
        {
            if (!Same(expected, actual))
                Fail(With(message, "expected " + Describe(expected) + ", got " + Describe(actual)));
        }

        // The float form: equal bit patterns (so 0 and -0 differ, and a NaN equals itself).
        public static unsafe void AreEqualBits(float expected, float actual, string message = null)
        {
            if (*(int*)&expected != *(int*)&actual)
                Fail(With(message, "expected " + expected.ToString("R") + " (0x" + (*(int*)&expected).ToString("X8") + "), got " +
                    actual.ToString("R") + " (0x" + (*(int*)&actual).ToString("X8") + ")"));
        }

        // Runs the action and returns the exception of exactly type T that it raised.
        public static T Throws<T>(Action action, string message = null) where T : Exception
        {
            try
            {
                action();
            }
            catch (Exception e)
            {
                if (e.GetType() == typeof(T))
                    return (T)e;
                Fail(With(message, "expected " + typeof(T).FullName + ", got " + e.GetType().FullName + ": " + e.Message));
            }
            Fail(With(message, "expected " + typeof(T).FullName + ", nothing was raised"));
            return null;
        }

        public static void DoesNotThrow(Action action, string message = null)
        {
            try
            {
                action();
            }
            catch (Exception e)
            {
                Fail(With(message, "expected nothing to be raised, got " + e.GetType().FullName + ": " + e.Message));
            }
        }

        // An engine log entry with exactly this message since the test started (or since the last
        // log check); the entries read are consumed.
        public static LogEntry LogContains(string message)
        {
            LogEntry[] entries = Log.Drain();
            foreach (LogEntry entry in entries)
            {
                if (entry.message == message)
                    return entry;
            }
            var seen = new System.Text.StringBuilder();
            foreach (LogEntry entry in entries)
                seen.Append("\n  \"").Append(entry.message).Append('"');
            Fail("expected the log entry \"" + message + "\", the log has " + entries.Length + " entries" + seen);
            return null;
        }

        // Nothing was logged since the test started (or since the last log check).
        public static void LogIsEmpty()
        {
            LogEntry[] entries = Log.Drain();
            if (entries.Length != 0)
                Fail("expected an empty log, the first entry is \"" + entries[0].message + "\"");
        }

        static bool Same(object expected, object actual)
        {
            if (expected == null || actual == null)
                return expected == null && actual == null;
            var expectedItems = expected as IList;
            var actualItems = actual as IList;
            if (expectedItems != null && actualItems != null && !(expected is string))
            {
                if (expectedItems.Count != actualItems.Count)
                    return false;
                for (int i = 0; i < expectedItems.Count; i++)
                {
                    if (!Same(expectedItems[i], actualItems[i]))
                        return false;
                }
                return true;
            }
            return expected.Equals(actual);
        }

        static string Describe(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + value + "\"";
            var items = value as IList;
            if (items != null)
            {
                var text = new System.Text.StringBuilder("[");
                for (int i = 0; i < items.Count; i++)
                    text.Append(i == 0 ? "" : ", ").Append(Describe(items[i]));
                return text.Append("]").ToString();
            }
            return value + " (" + value.GetType().FullName + ")";
        }

        static string With(string message, string detail)
        {
            return message == null ? detail : message + ": " + detail;
        }
    }
}
