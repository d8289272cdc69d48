using System;
using System.Threading;
using KestuEngine;
using KestuEngine.Assertions;
using Object = KestuEngine.Object;

namespace KestuTest
{
    // An output that records what passes the filter.
    sealed class RecordingOutput : ILogOutput
    {
        public readonly System.Collections.Generic.List<string> passed = new System.Collections.Generic.List<string>();

        public void LogFormat(LogType logType, Object context, string format, params object[] args)
        {
            passed.Add(logType + ":" + string.Format(format, args));
        }

        public void LogException(Exception exception, Object context)
        {
            passed.Add("Exception:" + exception.Message);
        }
    }

    // Scripts' logging: the filter, the native entries, assertions, exception chains, the console.
    public class LoggingTests
    {
        static string[] Passed(LogType filter, bool enabled)
        {
            var output = new RecordingOutput();
            var logger = new ScriptLogger(output) { filter = filter, enabled = enabled };
            logger.Log(LogType.Log, "l");
            logger.Log(LogType.Warning, "w");
            logger.Log(LogType.Error, "e");
            logger.LogFormat(LogType.Assert, "{0}", "a");
            logger.LogException(new Exception("x"), null);
            return output.passed.ToArray();
        }

        [Test]
        public void TheFilterPassesTheMoreSevereTypesAndAlwaysExceptions()
        {
            Assert.AreEqual(new[] {"Log:l", "Warning:w", "Error:e", "Assert:a", "Exception:x"}, Passed(LogType.Log, true));
            Assert.AreEqual(new[] {"Warning:w", "Error:e", "Assert:a", "Exception:x"}, Passed(LogType.Warning, true));
            Assert.AreEqual(new[] {"Exception:x"}, Passed(LogType.Exception, true));
            Assert.AreEqual(new string[0], Passed(LogType.Log, false));
        }

        [Test]
        public void APassingMessageWithoutOutputRaises()
        {
            var logger = new ScriptLogger(null) { filter = LogType.Warning };
            Assert.DoesNotThrow(() => logger.Log(LogType.Log, "dropped"));
            Assert.Throws<NullReferenceException>(() => logger.Log(LogType.Error, "passes"));
        }

        [Test]
        public void NullLogsTheNullTextAndFormattablesUseTheInvariantCulture()
        {
            Debug.Log(null);
            Assert.LogContains("Null");
            Debug.LogWarning(1.5f);
            Assert.LogContains("1.5");
            Debug.LogFormat("{0}-{1}", 1, "b");
            Assert.LogContains("1-b");
        }

        [Test]
        public void AnErrorWithContextCarriesTheEngineFileLineAndInstanceIdOnTheMainThreadOnly()
        {
            var context = new GameObject("Ctx");
            Debug.LogError("e", context);
            LogEntry entry = Assert.LogContains("e");
            Assert.AreEqual(0x100 | 0x4000, entry.mode & (0x100 | 0x4000));
            Assert.AreEqual("./Runtime/Export/Debug.bindings", entry.file);
            Assert.AreEqual(45, entry.line);
            Assert.AreEqual(Engine.InstanceIDOf(context), entry.instanceID);
            Assert.IsTrue(entry.instanceID != 0);

            var thread = new Thread(() => Debug.LogError("worker", context));
            thread.Start();
            thread.Join();
            Assert.AreEqual(0, Assert.LogContains("worker").instanceID);
        }

        [Test]
        public void AFormatThatDoesNotMatchItsArgumentsRaises()
        {
            Assert.Throws<FormatException>(() => Debug.LogErrorFormat("{1}", "only one"));
            Assert.Throws<ArgumentNullException>(() => Debug.LogException(null));
        }

        [Test]
        public void AFailedAssertionLogsOnceAndRaisesNothing()
        {
            ScriptAssert.AreEqual(3, 3);
            ScriptAssert.AreEqual("a", "a");
            Assert.LogIsEmpty();
            ScriptAssert.AreEqual(3, 4);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual(0x200000, entries[0].mode & 0x200000);
            Assert.IsTrue(entries[0].message.StartsWith("Assertion failure. Values are not equal."), entries[0].message);
            Assert.IsTrue(entries[0].message.Contains("Expected: 4 == 3"), entries[0].message);

            ScriptAssert.AreEqual<string>("x", "y", "mine");
            Assert.IsTrue(Log.Drain()[0].message.StartsWith("mine\n"));
            GameObject destroyed = new GameObject("Gone");
            Object.DestroyImmediate(destroyed);
            ScriptAssert.AreEqual<GameObject>(null, destroyed);
            Assert.LogIsEmpty();
            ScriptAssert.throwOnFailure = true;
            try
            {
                var e = Assert.Throws<ScriptAssertionException>(() => ScriptAssert.AreEqual(1, 2));
                Assert.IsTrue(e.Message.StartsWith("Assertion failure."));
            }
            finally
            {
                ScriptAssert.throwOnFailure = false;
            }
        }

        [Test]
        public void AnExceptionChainIsLoggedOutermostFirst()
        {
            var chain = new Exception("outer", new ArgumentException("middle", new InvalidOperationException("inner")));
            UnhandledExceptionHandler.LogExceptionChain(chain);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(3, entries.Length);
            // Each entry's message is its innermost exception's line.
            Assert.AreEqual("InvalidOperationException: inner", entries[0].message);
            Assert.AreEqual("InvalidOperationException: inner", entries[1].message);
            Assert.AreEqual("InvalidOperationException: inner", entries[2].message);
            Assert.IsTrue(entries[0].stackTrace.Contains("Rethrow as Exception: outer"), entries[0].stackTrace);
            Assert.IsFalse(entries[1].stackTrace.Contains("Rethrow as Exception: outer"), entries[1].stackTrace);
            Assert.IsFalse(entries[2].stackTrace.Contains("Rethrow as"), entries[2].stackTrace);
        }

        [Test]
        public void ConsoleWritesReachTheEngineConsoleUnchanged()
        {
            Log.TakeConsole();
            KestuLogWriter.WriteStringToKestuLog(null);
            Console.Out.Write((string)null);
            Assert.AreEqual("", Log.TakeConsole());
            Console.WriteLine("x");
            Console.Out.Write('c');
            Console.Out.Write(new[] {'a', 'b', 'c', 'd'}, 1, 2);
            Assert.AreEqual("x" + Environment.NewLine + "cbc", Log.TakeConsole());
            Assert.LogIsEmpty();
        }
    }
}
