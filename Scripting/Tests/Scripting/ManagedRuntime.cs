using System.Globalization;
using System.Threading;

namespace KestuTest
{
    // How the engine starts the managed runtime. The host runs these tests under a German
    // locale (LANG=de_DE.UTF-8), whose decimal separator is a comma.
    public class ManagedRuntime
    {
        [Test]
        public void ScriptThreadsFormatWithTheInvariantCulture()
        {
            Assert.AreEqual(CultureInfo.InvariantCulture, CultureInfo.DefaultThreadCurrentCulture);
            Assert.AreEqual(CultureInfo.InvariantCulture, CultureInfo.DefaultThreadCurrentUICulture);
            string formatted = null;
            var thread = new Thread(() => formatted = string.Format("{0:F1} {1}", 1.5f, 2.25));
            thread.Start();
            thread.Join();
            Assert.AreEqual("1.5 2.25", formatted);
        }
    }
}
