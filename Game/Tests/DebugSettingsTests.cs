using System;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

namespace ScreenChecks
{
    // The developer screen and the warnings it writes.
    public class DebugSettings
    {
        [Test]
        public void ConditionalWarningsAreWrittenOnlyWhenTheirConditionHolds()
        {
            GameHost.Start();
            Log.Drain();
            var context = new GameObject("context");
            ConditionalLog.WarningIf(false, "not written", context);
            ConditionalLog.WarningFormatIf(false, context, "not {0}", "written");
            Assert.LogIsEmpty();
            ConditionalLog.WarningIf(true, "written", context);
            ConditionalLog.WarningFormatIf(true, context, "written {0} {1}", 2, "times");
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(2, entries.Length);
            Assert.AreEqual("written", entries[0].message);
            Assert.AreEqual("written 2 times", entries[1].message);
            Assert.AreEqual(Engine.InstanceIDOf(context), entries[1].instanceID, "with its context");
            Object.DestroyImmediate(context);
        }
    }
}
