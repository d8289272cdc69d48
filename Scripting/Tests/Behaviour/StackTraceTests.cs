using System;
using System.Diagnostics;
using System.Reflection;
using KestuEngine;
using Debug = KestuEngine.Debug;

namespace Game.Tests
{
    // Throws from its update, once per frame.
    public class Thrower : MonoBehaviour
    {
        void Update()
        {
            throw new InvalidOperationException("update failed");
        }
    }
}

namespace KestuTest
{
    // The script stack traces and exception texts the native log receives.
    public class StackTraceTests
    {
        static Exception Chain()
        {
            try
            {
                try
                {
                    try
                    {
                        throw new InvalidOperationException("inner");
                    }
                    catch (Exception e)
                    {
                        throw new ArgumentException("middle", e);
                    }
                }
                catch (Exception e)
                {
                    throw new Exception("outer", e);
                }
            }
            catch (Exception e)
            {
                return e;
            }
        }

        [Test]
        public void AChainGivesTheInnermostLineAndRethrowLinesInnerToOuter()
        {
            Exception chain = Chain();
            string message, trace;
            StackTraceUtility.ExtractStringFromExceptionInternal(chain, out message, out trace);
            Assert.AreEqual("InvalidOperationException: inner", message);
            Assert.IsTrue(trace.StartsWith(chain.InnerException.InnerException.StackTrace + "\n"), trace);
            int middle = trace.IndexOf("Rethrow as ArgumentException: middle\n");
            int outer = trace.IndexOf("Rethrow as Exception: outer\n");
            Assert.IsTrue(middle > 0 && outer > middle, trace);

            StackTraceUtility.ExtractStringFromExceptionInternal(new Exception("   "), out message, out trace);
            Assert.AreEqual("Exception", message);
            Assert.Throws<ArgumentException>(() => StackTraceUtility.ExtractStringFromExceptionInternal(null, out message, out trace));
            Assert.Throws<ArgumentException>(() => StackTraceUtility.ExtractStringFromExceptionInternal("text", out message, out trace));
        }

        static string ProjectFolder()
        {
            return (string)typeof(StackTraceUtility).GetField("projectFolder", BindingFlags.NonPublic | BindingFlags.Static).GetValue(null);
        }

        [Test]
        public void FramesUnderTheProjectFolderArePrintedRelativeAndLoggingFramesHaveNoFile()
        {
            string saved = ProjectFolder();
            string file = new StackFrame(0, true).GetFileName();
            int cut = file.IndexOf("Scripting/Tests/Behaviour/");
            try
            {
                StackTraceUtility.SetProjectFolder(file.Substring(0, cut));
                string trace = StackTraceUtility.ExtractStackTrace();
                string first = trace.Substring(0, trace.IndexOf('\n'));
                Assert.IsTrue(first.StartsWith("KestuTest.StackTraceTests:FramesUnderTheProjectFolderArePrintedRelativeAndLoggingFramesHaveNoFile () (at Scripting/Tests/Behaviour/StackTraceTests.cs:"), first);
                Assert.IsTrue(first.EndsWith(")"), first);

                StackTraceUtility.SetProjectFolder("");
                trace = StackTraceUtility.ExtractStackTrace();
                Assert.IsTrue(trace.Substring(0, trace.IndexOf('\n')).Contains("(at " + file + ":"), trace);

                // The frames of the log itself carry no file part.
                Debug.LogError("traced");
                LogEntry entry = Assert.LogContains("traced");
                Assert.IsTrue(entry.stackTrace.Contains("KestuEngine.Debug:LogError (Object)\n"), entry.stackTrace);
            }
            finally
            {
                StackTraceUtility.SetProjectFolder(saved);
            }
        }

        [Test]
        public void AnUpdateThatThrowsIsLoggedOnceWithItsScriptFrame()
        {
            var go = new GameObject("Throws", typeof(Game.Tests.Thrower));
            Log.Drain();
            Engine.StepFrames(1);
            go.SetActive(false);
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(1, entries.Length);
            Assert.AreEqual("InvalidOperationException: update failed", entries[0].message);
            bool found = false;
            foreach (string line in entries[0].strippedStackTrace.Split('\n'))
                found |= line.StartsWith("Game.Tests.Thrower.Update ()") && line.EndsWith(".cs:14)");
            Assert.IsTrue(found, entries[0].strippedStackTrace);
        }

        [Test]
        public void TheSpacingAttributeDefaultsToEight()
        {
            Assert.AreEqual(8f, new SpacingAttribute().height);
            Assert.AreEqual(3f, new SpacingAttribute(3).height);
        }
    }
}
