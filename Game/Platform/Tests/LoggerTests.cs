using System;
using System.IO;
using System.Reflection;
using KestuEngine;
using KestuTest;
using Platform;
using Assert = KestuTest.Assert;

namespace PlatformTests
{
    public class Loggers
    {
        static Platform.Native.LoggerFile FileLogger(string name)
        {
            var logger = Assets.Make<Platform.Native.LoggerFile>();
            Assets.Set(logger, "fileName", name);
            Assets.Enable(logger);
            return logger;
        }

        static string[] Lines(string name)
        {
            return File.ReadAllText(Path.Combine(Application.persistentDataPath, name)).Split('\n');
        }

        [Test]
        public void TheFileLoggerStartsEachRunWithItsHeader()
        {
            string name = "log-" + Guid.NewGuid().ToString("N") + ".txt";
            try
            {
                Platform.Native.LoggerFile first = FileLogger(name);
                first.Log("first run");
                Disable(first);
                string[] lines = Lines(name);
                Assert.AreEqual(5, lines.Length);
                Assert.AreEqual(lines[0], lines[2]);
                Assert.IsTrue(lines[0].StartsWith("-----"), lines[0]);
                Assert.IsTrue(lines[1].StartsWith("Log started " + DateTime.Now.ToString("yyyy-MM-dd")), lines[1]);
                Assert.AreEqual("first run", lines[3]);
                Assert.AreEqual("", lines[4]);

                Platform.Native.LoggerFile second = FileLogger(name);
                second.LogWarning("w");
                second.LogWarningFormat("{0}-{1}", 1, 2);
                second.Assert(true, "kept quiet");
                second.Assert(false, "x");
                second.AssertFormat(false, "{0}", "y");
                second.LogException(new InvalidOperationException("bad"));
                lines = Lines(name);
                Assert.AreEqual("Warning: w|Warning: 1-2|Error: Assertion failed: x|Error: Assertion failed: y|Error: InvalidOperationException: bad",
                    string.Join("|", lines, 3, 5));
            }
            finally
            {
                File.Delete(Path.Combine(Application.persistentDataPath, name));
            }
        }

        [Test]
        public void AFileLoggerWhoseFileDoesNotOpenLogsWhyAndDropsItsMessages()
        {
            var logger = Assets.Make<Platform.Native.LoggerFile>();
            Log.Drain();
            Assets.Set(logger, "fileName", "no-such-folder-" + Guid.NewGuid().ToString("N") + "/log.txt");
            Assets.Enable(logger);
            logger.Log("dropped");
            LogEntry[] log = Log.Drain();
            Assert.AreEqual(4, log.Length);
            Assert.AreEqual("The file logger could not open its file (DirectoryNotFoundException)", log[1].message);
            Assert.AreEqual("LoggerFile is logging", log[3].message);
        }

        // A wrapper around a recording logger, subscribed; the test disables it at the end.
        static Platform.Native.LoggerKestuWrapper Wrapper(KestuEngine.Object inner)
        {
            var wrapper = Assets.Make<Platform.Native.LoggerKestuWrapper>();
            Assets.Set(wrapper, "inner", Assets.Ref<LoggerReference>(inner));
            return wrapper;
        }

        static void Disable(ScriptableObject asset)
        {
            asset.GetType().GetMethod("OnDisable", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(asset, null);
        }

        [Test]
        public void TheWrapperRoutesTheEnginesLogToItsInnerLogger()
        {
            ILogOutput before = Debug.logger.output;
            var inner = Assets.Make<RecordingLogger>();
            Platform.Native.LoggerKestuWrapper wrapper = Wrapper(inner);
            try
            {
                Assert.AreSame(wrapper, Debug.logger.output);
                Debug.LogWarning("w");
                Debug.logger.Log(LogType.Exception, "boom");
                Debug.logger.Log(LogType.Assert, "a");
                ((ILogOutput)wrapper).LogFormat((LogType)7, null, "{0}", "seven");
                Debug.LogException(new InvalidOperationException("thrown"));
                wrapper.LogWarning("direct");
                Assert.AreEqual("LogWarningFormat|{0}|w;LogErrorFormat|Exception: {0}|boom;LogErrorFormat|{0}|a;LogFormat|7: {0}|seven;" +
                    "LogException|thrown;LogWarning|direct", string.Join(";", inner.Lines));
            }
            finally
            {
                Disable(wrapper);
            }
            Assert.AreSame(before, Debug.logger.output);
            inner.Lines.Clear();
            Debug.LogWarning("after");
            Assert.AreEqual(0, inner.Lines.Count);
            Assert.AreEqual("after", Log.Drain()[0].message);
        }

        [Test]
        public void TheWrapperHearsTheEnginesOwnLogWhileEnabled()
        {
            var inner = Assets.Make<RecordingLogger>();
            Platform.Native.LoggerKestuWrapper wrapper = Wrapper(inner);
            try
            {
                // An engine-side error: a component that cannot be added.
                new GameObject("Twice").AddComponent<Transform>();
            }
            finally
            {
                Disable(wrapper);
            }
            Assert.AreEqual(1, inner.Lines.Count);
            Assert.IsTrue(inner.Lines[0].Contains("Format|{0}\n{1}|Can't add component 'Transform' to Twice"), inner.Lines[0]);
        }

        [Test]
        public void AWrapperAroundTheEngineLoggerDoesNotRecurse()
        {
            Platform.Native.LoggerKestuWrapper wrapper = Wrapper(Assets.Make<Platform.Native.Logger>());
            try
            {
                Debug.Log("once");
                wrapper.LogError("direct");
            }
            finally
            {
                Disable(wrapper);
            }
            Debug.Log("after");
            Assert.AreEqual("after", Log.Drain()[0].message);
        }

        [Test]
        public void TheWrapperFailsWithoutAnInnerLogger()
        {
            var wrapper = Assets.Make<Platform.Native.LoggerKestuWrapper>();
            Assets.Set(wrapper, "inner", new LoggerReference());
            try
            {
                Assert.Throws<NullReferenceException>(() => wrapper.Log("x"));
            }
            finally
            {
                Disable(wrapper);
            }
        }

        [Test]
        public void TheNullLoggerAndTheEngineLoggerAssertNothing()
        {
            Platform.ILogger[] loggers = {Assets.Make<Platform.Null.Logger>(), Assets.Make<Platform.Native.Logger>()};
            foreach (Platform.ILogger logger in loggers)
            {
                logger.Assert(false, "x");
                logger.AssertFormat(false, "{0}", "y");
            }
            loggers[0].LogError("dropped");
            Assert.LogIsEmpty();
            loggers[1].LogWarningFormat("{0}!", "w");
            Assert.AreEqual("w!", Log.Drain()[0].message);
        }
    }
}
