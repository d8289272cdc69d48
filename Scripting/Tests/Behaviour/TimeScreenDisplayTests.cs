using System;
using System.Threading;
using KestuEngine;

namespace KestuTest
{
    // The clocks, the screen and the display list as scripts read them.
    public class TimeScreenDisplayTests
    {
        [Test]
        public void TheDisplayListStartsWithOnePlaceholderAndIsReplacedOnlyByAList()
        {
            // The host has no shell to hand over a list: the placeholder stays.
            Display[] saved = Display.displays;
            Display savedMain = Display.main;
            Assert.AreEqual(1, saved.Length);
            Assert.AreSame(saved[0], savedMain);
            Assert.AreEqual(new[] {0, 0, 0, 0}, new[] {savedMain.systemWidth, savedMain.systemHeight, savedMain.renderingWidth, savedMain.renderingHeight});
            try
            {
                Display.RecreateDisplayList(new IntPtr[0]);
                Assert.AreSame(saved, Display.displays);
                Assert.AreSame(savedMain, Display.main);

                Display.RecreateDisplayList(new IntPtr[] {IntPtr.Zero, IntPtr.Zero, IntPtr.Zero});
                Assert.AreEqual(3, Display.displays.Length);
                Assert.AreSame(Display.displays[0], Display.main);
                Assert.AreNotSame(Display.displays[0], Display.displays[1]);
                Assert.AreNotSame(savedMain, Display.main);
                Display main = Display.main;
                Assert.AreEqual(new[] {0, 0, 0, 0}, new[] {main.systemWidth, main.systemHeight, main.renderingWidth, main.renderingHeight});
                Assert.Throws<NullReferenceException>(() => Display.RecreateDisplayList(null));
                Assert.DoesNotThrow(() => Display.FireDisplaysUpdated());
            }
            finally
            {
                Display.displays = saved;
                typeof(Display).GetField("s_MainDisplay", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static).SetValue(null, savedMain);
            }
        }

        [Test]
        public void TheMousePositionRelativeToADisplayIsZeroHere()
        {
            Assert.AreEqual(Vector3.zero, Display.RelativeMouseAt(new Vector3(123.9f, -4.7f, 9)));
        }

        [Test]
        public void ANegativeTimeScaleIsRefusedWithAnError()
        {
            Assert.DoesNotThrow(() => Time.timeScale = -1);
            Assert.LogContains("Time.timeScale is out of range. The value cannot be less than 0.0");
            Time.timeScale = 1;
        }

        [Test]
        public void TheClocksAdvanceWithFrames()
        {
            int frame = Time.frameCount;
            float real = Time.realtimeSinceStartup;
            Engine.StepFrames(2);
            Assert.AreEqual(frame + 2, Time.frameCount);
            Assert.IsTrue(Time.realtimeSinceStartup > real);
            Assert.IsTrue(Time.deltaTime > 0 && Time.unscaledDeltaTime > 0);
        }

        [Test]
        public void TheResolutionIsTheScreensAndPrintsItsThreeNumbers()
        {
            Resolution resolution = Screen.currentResolution;
            Assert.AreEqual(Screen.width, resolution.width);
            Assert.AreEqual(Screen.height, resolution.height);
            Assert.AreEqual(resolution.width + " x " + resolution.height + " @ " + resolution.refreshRate + "Hz", resolution.ToString());
        }
    }

    // The main thread's synchronisation context.
    public class SyncContextTests
    {
        [Test]
        public void TheMainThreadHasTheEngineContext()
        {
            Assert.AreEqual("KestuEngine.KestuSynchronizationContext", SynchronizationContext.Current.GetType().FullName);
        }

        [Test]
        public void ExecuteTasksUnderAnotherContextDoesNothing()
        {
            SynchronizationContext engine = SynchronizationContext.Current;
            int runs = 0;
            engine.Post(_ => runs++, null);
            SynchronizationContext.SetSynchronizationContext(new SynchronizationContext());
            try
            {
                KestuSynchronizationContext.ExecuteTasks();
                Assert.IsTrue(KestuSynchronizationContext.ExecutePendingTasks(0));
            }
            finally
            {
                SynchronizationContext.SetSynchronizationContext(engine);
            }
            Assert.AreEqual(0, runs);
            KestuSynchronizationContext.ExecuteTasks();
            Assert.AreEqual(1, runs);
        }

        [Test]
        public void PendingTasksRunInPassesAndThrowingWorkIsLogged()
        {
            // With no work there is nothing to wait for.
            for (int i = 0; i < 100; i++)
                Assert.IsTrue(KestuSynchronizationContext.ExecutePendingTasks(1000));

            SynchronizationContext context = SynchronizationContext.Current;
            string order = "";
            context.Post(_ => { order += "a"; context.Post(__ => order += "c", null); }, null);
            context.Post(_ => { throw new InvalidOperationException("work failed"); }, null);
            context.Post(_ => order += "b", null);
            // One pass: the work queued during it waits. (A zero time-out may already be spent
            // before the first pass on a loaded machine, so the single pass is asked for directly.)
            KestuSynchronizationContext.ExecuteTasks();
            Assert.AreEqual("ab", order);
            Assert.LogContains("InvalidOperationException: work failed");
            Assert.IsTrue(KestuSynchronizationContext.ExecutePendingTasks(1000));
            Assert.AreEqual("abc", order);

            // Work that keeps queueing more ends at the time-out, answering that work is left.
            bool stop = false;
            SendOrPostCallback again = null;
            again = _ => { if (!stop) context.Post(again, null); };
            context.Post(again, null);
            Assert.IsFalse(KestuSynchronizationContext.ExecutePendingTasks(5));
            stop = true;
            Assert.IsTrue(KestuSynchronizationContext.ExecutePendingTasks(1000));
        }

        [Test]
        public void WorkPostedFromAWorkerRunsOnTheMainThreadInTheFrame()
        {
            SynchronizationContext context = SynchronizationContext.Current;
            int mainThread = Thread.CurrentThread.ManagedThreadId;
            int ranOn = -1;
            int frameAtRun = -1;
            var worker = new Thread(() => context.Post(_ => { ranOn = Thread.CurrentThread.ManagedThreadId; frameAtRun = Time.frameCount; }, null));
            worker.Start();
            worker.Join();
            Assert.AreEqual(-1, ranOn);
            int frame = Time.frameCount;
            Engine.StepFrames(1);
            Assert.AreEqual(mainThread, ranOn);
            Assert.AreEqual(frame + 1, frameAtRun);

            string sent = null;
            var sender = new Thread(() => context.Send(_ => sent = "sent", null));
            sender.Start();
            var watch = System.Diagnostics.Stopwatch.StartNew();
            while (sent == null && watch.ElapsedMilliseconds < 5000)
                KestuSynchronizationContext.ExecuteTasks();
            sender.Join();
            Assert.AreEqual("sent", sent);
        }
    }
}
