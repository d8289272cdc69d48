using System;
using KestuEngine;
using KestuEngine.SceneManagement;

namespace KestuTest
{
    // The scene handle as a value: one int, 0 naming no scene.
    public partial class ManagedLayoutGuard
    {
        [Test]
        public void ADefaultSceneNamesNoScene()
        {
            Scene scene = default(Scene);
            Assert.AreEqual(0, scene.handle);
            Assert.IsFalse(scene.IsValid());
            Assert.IsFalse(scene.isLoaded);
            Assert.IsNull(scene.name);
            Assert.IsNull(scene.path);
            Assert.AreEqual(-1, scene.buildIndex);
        }

        [Test]
        public void ScenesEqualOnlyScenes()
        {
            Scene active = SceneManager.GetActiveScene();
            Scene same = SceneManager.GetActiveScene();
            Assert.IsTrue(active.IsValid());
            Assert.IsTrue(active == same && !(active != same));
            Assert.IsTrue(active.Equals((object)same));
            Assert.AreEqual(active.handle, active.GetHashCode());
            Assert.IsFalse(active.Equals((object)active.handle));
            Assert.IsFalse(active.Equals(null));
            Assert.IsFalse(active == default(Scene));
        }
    }

    // Classes the native scripting-class tables name.
    public class CoreTables
    {
        [Test]
        public void BootConfigDataNeedsAHandle()
        {
            Assert.Throws<ArgumentException>(() => new BootConfigData(IntPtr.Zero));
            Assert.AreEqual(new IntPtr(8), new BootConfigData(new IntPtr(8)).nativeHandle);
        }

        [Test]
        public void EngineExceptionsCarryTheirResultCode()
        {
            Exception[] exceptions = {new KestuException(), new KestuException("m"), new NullEngineReferenceException(), new NullEngineReferenceException("m")};
            foreach (Exception e in exceptions)
                Assert.AreEqual(unchecked((int)0x80004003), e.HResult);
            Assert.AreEqual(new KestuException().Message, new NullEngineReferenceException().Message);
            Assert.AreEqual("m", exceptions[1].Message);
        }
    }
}
