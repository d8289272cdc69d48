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

    [DllImport("__Internal", EntryPoint = "KestuGameHostParticle")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool ReadParticle(IntPtr native, int index, out Vector3 position, out Vector3 velocity);

    // The position and velocity of every particle the system holds, oldest first.
    public static System.Collections.Generic.List<Vector3[]> Particles(ParticleSystem system)
    {
        Assert.IsTrue(system != null, "a live particle system");
        var particles = new System.Collections.Generic.List<Vector3[]>();
        Vector3 position, velocity;
        while (ReadParticle(GameHost.NativeOf(system), particles.Count, out position, out velocity))
            particles.Add(new[] {position, velocity});
        return particles;
    }
}
