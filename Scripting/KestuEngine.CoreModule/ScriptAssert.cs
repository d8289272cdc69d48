using System;
using System.Collections.Generic;
using System.Diagnostics;

namespace KestuEngine.Assertions
{
    // Assertions in scripts: a failure logs an assertion message, and raises only under a
    // debugger or when throwOnFailure is set.
    [DebuggerStepThrough]
    public static class ScriptAssert
    {
        public static bool throwOnFailure = false;

        static void Fail(string message, string userMessage)
        {
            if (Debugger.IsAttached || throwOnFailure)
                throw new ScriptAssertionException(message, userMessage);
            if (message == null)
                message = "Assertion has failed\n";
            if (userMessage != null)
                message = userMessage + "\n" + message;
            Debug.LogAssertion(message);
        }

        public static void AreEqual(int expected, int actual)
        {
            if (expected == actual)
                return;
            AreEqual(expected, actual, null);
        }

        public static void AreEqual<T>(T expected, T actual)
        {
            AreEqual(expected, actual, null);
        }

        public static void AreEqual<T>(T expected, T actual, string message)
        {
            AreEqual(expected, actual, message, EqualityComparer<T>.Default);
        }

        public static void AreEqual<T>(T expected, T actual, string message, IEqualityComparer<T> comparer)
        {
            if (typeof(Object).IsAssignableFrom(typeof(T)))
            {
                AreEqual(expected as Object, actual as Object, message);
                return;
            }
            if (comparer == null)
                throw new NullReferenceException();
            if (comparer.Equals(actual, expected))
                return;
            Fail(AssertionMessages.GetEqualityMessage(actual, expected, true), message);
        }

        public static void AreEqual(Object expected, Object actual, string message)
        {
            if (actual != expected)
                Fail(AssertionMessages.GetEqualityMessage(actual, expected, true), message);
        }
    }

    // The texts of failed assertions.
    internal static class AssertionMessages
    {
        const string kExpected = "Expected:";
        const string kAssertionFailed = "Assertion failure.";

        public static string GetMessage(string failureMessage)
        {
            return KestuString.Format("{0} {1}", kAssertionFailed, failureMessage);
        }

        public static string GetMessage(string failureMessage, string expected)
        {
            return GetMessage(KestuString.Format("{0}{1}{2} {3}", failureMessage, Environment.NewLine, kExpected, expected));
        }

        public static string GetEqualityMessage(object actual, object expected, bool expectEqual)
        {
            return GetMessage(KestuString.Format("Values are {0}equal.", expectEqual ? "not " : ""),
                KestuString.Format("{0} {2} {1}", actual, expected, expectEqual ? "==" : "!="));
        }
    }

    // A failed assertion raised instead of logged.
    public class ScriptAssertionException : Exception
    {
        string m_KestuMessage;

        public ScriptAssertionException(string message, string userMessage) : base(message)
        {
            m_KestuMessage = userMessage;
        }

        public override string Message
        {
            get
            {
                string message = base.Message;
                if (m_KestuMessage != null)
                    message += "\n" + m_KestuMessage;
                return message;
            }
        }
    }
}
