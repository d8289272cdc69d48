using System;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuTest;

// What scripts did to a particle system, read from its native object.
public struct EffectState
{
    public int plays;
    public int stops;
    public int particles;
    public ulong lastPlay;

    [DllImport("__Internal", EntryPoint = "KestuGameHostParticleSystem")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool Read(IntPtr native, out int plays, out int stops, out int particles, out ulong lastPlay);

    public static EffectState Of(ParticleSystem system)
    {
        Assert.IsTrue(system != null, "a live particle system");
        var state = new EffectState();
        Assert.IsTrue(Read(GameHost.NativeOf(system), out state.plays, out state.stops, out state.particles, out state.lastPlay));
        return state;
    }
}
