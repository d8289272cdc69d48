using System;
using System.Runtime.CompilerServices;

namespace KestuTest
{
    // Internal calls of the tests alone: AddOne's body is registered under its short name only;
    // Unregistered has none.
    public static class Binding
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int AddOne(int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Unregistered();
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
