using System;
using System.Threading;

namespace KestuTest
{
    // Exceptions nothing caught on a script's own thread.
    public class UnhandledExceptionTests
    {
        static void ThrowChain()
        {
            throw new Exception("outer", new ArgumentException("middle", new InvalidOperationException("inner")));
        }

        [Test]
        public void AScriptThreadsChainIsLoggedOutermostFirstAndOnlyTheThreadEnds()
        {
            var thread = new Thread(ThrowChain);
            thread.Start();
            thread.Join();
            LogEntry[] entries = Log.Drain();
            Assert.AreEqual(3, entries.Length);
            Assert.IsTrue(entries[0].stackTrace.Contains("Rethrow as Exception: outer"), entries[0].stackTrace);
            Assert.IsFalse(entries[2].stackTrace.Contains("Rethrow as"), entries[2].stackTrace);
            Assert.AreEqual("InvalidOperationException: inner", entries[2].message);
        }
    }
}
