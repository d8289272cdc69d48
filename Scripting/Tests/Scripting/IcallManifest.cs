using System;
using System.Runtime.CompilerServices;

namespace KestuTest
{
    // Internal calls of the tests alone: AddOne's body is registered under its short name only;
    // Unregistered has none; Negate is a fake.
    public static class Binding
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int AddOne(int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Unregistered();

        // A fake of the harness's own family (Fakes/Harness.cpp).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Negate(int value);
    }

    // Fakes of native bodies fill only what the engine lacks, and record their calls.
    public class ManagedFakes
    {
        [Test]
        public void RealBodiesWinAndFakesRecord()
        {
            Assert.AreEqual(0, new KestuEngine.GameObject("Real").layer);
            Assert.AreEqual(-3, Binding.Negate(3));
            Assert.AreEqual(new[] {"Negate(3)"}, Fake.Calls());
            Assert.AreEqual(new string[0], Fake.Calls());
        }
    }

    // How a wrapper binds its internal call on first use.
    public class IcallManifest
    {
        [Test]
        public void ShortNameBinds()
        {
            Assert.AreEqual(42, Binding.AddOne(41));
            Assert.AreEqual(1, Binding.AddOne(0));
        }

        [Test]
        public void UnregisteredCallRaisesEveryTime()
        {
            Assert.Throws<MissingMethodException>(() => Binding.Unregistered());
            Assert.Throws<MissingMethodException>(() => Binding.Unregistered());
        }
    }
}
