using System;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;
using KestuEngine;

namespace KestuTest
{
    // The application's state, its log handlers and the notifications the engine raises.
    public class ApplicationTests
    {
        const BindingFlags Private = BindingFlags.Static | BindingFlags.NonPublic;

        static object Call(string method, params object[] arguments)
        {
            try
            {
                return typeof(Application).GetMethod(method, Private).Invoke(null, arguments);
            }
            catch (TargetInvocationException wrapped)
            {
                throw wrapped.InnerException;
            }
        }

        [Test]
        public void EveryAddSwitchesForwardingOnOnceAndRemovalsNeverOff()
        {
            Call("SetLogCallbackDefined", false);
            int before = Log.ForwarderCount();
            Application.logMessageReceived += null;
            Assert.AreEqual(before + 1, Log.ForwarderCount(), "a null handler switches it on");
            Application.LogCallback handler = (message, stackTrace, type) => { };
            Application.threadedLogMessageReceived += handler;
            Application.threadedLogMessageReceived -= handler;
            Application.logMessageReceived -= null;
            Assert.AreEqual(before + 1, Log.ForwarderCount());
        }

        [Test]
        public void AMessageFromAWorkerThreadReachesOnlyTheThreadedHandlers()
        {
            var heard = new List<string>();
            int mainThread = Thread.CurrentThread.ManagedThreadId;
            Application.LogCallback main = (message, stackTrace, type) => { lock (heard) heard.Add("main " + message); };
            Application.LogCallback threaded = (message, stackTrace, type) =>
            {
                lock (heard) heard.Add((Thread.CurrentThread.ManagedThreadId == mainThread ? "threaded on main " : "threaded on worker ") + message);
            };
            Application.logMessageReceived += main;
            Application.threadedLogMessageReceived += threaded;
            var worker = new Thread(() => Debug.Log("w"));
            worker.Start();
            worker.Join();
            Debug.Log("m");
            Application.logMessageReceived -= main;
            Application.threadedLogMessageReceived -= threaded;
            Assert.AreEqual(new[] {"threaded on worker w", "main m", "threaded on main m"}, heard.ToArray());
            Log.Drain();
        }

        [Test]
        public void RegisteringAHandlerReplacesThePreviousOneAndNullLeavesNone()
        {
            var heard = new List<string>();
            Application.RegisterLogCallback((message, stackTrace, type) => heard.Add("A " + message));
            Application.RegisterLogCallback((message, stackTrace, type) => heard.Add("B " + message));
            Debug.Log("1");
            Application.RegisterLogCallback(null);
            Debug.Log("2");
            Assert.AreEqual(new[] {"B 1"}, heard.ToArray());
            Log.Drain();
        }

        static readonly Func<bool> Throws = () => { throw new InvalidOperationException("veto handler failed"); };

        [TestCase("true false true", false, "0 1")]
        [TestCase("throw true", true, "0 1")]
        [TestCase("", true, "")]
        public void TheFirstVetoCancelsTheQuitAndAThrowingHandlerAgrees(string answers, bool quits, string asked)
        {
            var calls = new List<string>();
            var handlers = new List<Func<bool>>();
            string[] each = answers.Split(new[] {' '}, StringSplitOptions.RemoveEmptyEntries);
            for (int i = 0; i < each.Length; ++i)
            {
                int index = i;
                string answer = each[i];
                handlers.Add(() =>
                {
                    calls.Add(index.ToString());
                    return answer == "throw" ? Throws() : bool.Parse(answer);
                });
            }
            foreach (Func<bool> handler in handlers)
                Application.wantsToQuit += handler;
            bool result = (bool)Call("Internal_ApplicationWantsToQuit");
            foreach (Func<bool> handler in handlers)
                Application.wantsToQuit -= handler;
            Assert.AreEqual(quits, result);
            Assert.AreEqual(asked, string.Join(" ", calls.ToArray()));
            if (answers.Contains("throw"))
                Assert.IsTrue(Log.Drain()[0].message.Contains("veto handler failed"));
            else
                Assert.LogIsEmpty();
        }

        [Test]
        public void UndefinedFormatsAreRefusedBeforeTheDeviceIsAsked()
        {
            Assert.Throws<ArgumentException>(() => SystemInfo.SupportsTextureFormat((TextureFormat)12345));
            Assert.Throws<ArgumentException>(() => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)(-1)));
            Assert.DoesNotThrow(() => SystemInfo.SupportsTextureFormat(TextureFormat.RGBA32));
            Assert.DoesNotThrow(() => SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.RGBAHalf));
            Assert.Throws<NullReferenceException>(() =>
            {
                try
                {
                    typeof(SystemInfo).GetMethod("IsValidEnumValue", Private).Invoke(null, new object[] {null});
                }
                catch (TargetInvocationException wrapped)
                {
                    throw wrapped.InnerException;
                }
            });
        }

        [Test]
        public void ThePlatformIsTheDeviceAndNeverTheEditor()
        {
            Assert.AreEqual(8, Application.platform);
            Assert.IsFalse(Application.isEditor);
        }

        [Test]
        public void TheEmptyBeforeRenderListDoesNothing()
        {
            Call("InvokeOnBeforeRender");
            Engine.StepFrames(1);
            Assert.LogIsEmpty();
        }

        [Test]
        public void TheEngineNotificationsReachTheirHandlers()
        {
            var heard = new List<string>();
            Application.LowMemoryCallback low = () => heard.Add("low memory");
            Action<bool> focus = value => heard.Add("focus " + value);
            Action quit = () => heard.Add("quit");
            Application.lowMemory += low;
            Application.focusChanged += focus;
            Application.applicationQuit += quit;
            Engine.RaiseLowMemory();
            Call("InvokeFocusChanged", false);
            Call("Internal_ApplicationQuit");
            Application.lowMemory -= low;
            Application.focusChanged -= focus;
            Application.applicationQuit -= quit;
            Engine.RaiseLowMemory();
            Assert.AreEqual(new[] {"low memory", "focus False", "quit"}, heard.ToArray());
        }
    }
}
