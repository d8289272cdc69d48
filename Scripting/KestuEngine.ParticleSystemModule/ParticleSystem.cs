using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using KestuEngine.Internal;

namespace KestuEngine
{
    public enum ParticleSystemStopBehavior
    {
        StopEmittingAndClear = 0,
        StopEmitting = 1
    }

    public enum ParticleSystemGradientMode
    {
        Color = 0,
        TwoColors = 2
    }

    // A particle system: played, stopped and emitted into by scripts; its main module's start
    // colour. Nothing is simulated or drawn yet: emitted particles stay until a stop that clears.
    public sealed class ParticleSystem : Component
    {
        public class Particle
        {
        }

        // Colours only (native code reads the mode at byte 0 and the two colours at 4 and 20).
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxGradient
        {
            ParticleSystemGradientMode m_Mode;
            Color m_ColorMin;
            Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = ParticleSystemGradientMode.Color;
                m_ColorMin = Color.black;
                m_ColorMax = color;
            }

            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = ParticleSystemGradientMode.TwoColors;
                m_ColorMin = min;
                m_ColorMax = max;
            }

            public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }

            public static implicit operator MinMaxGradient(Color color)
            {
                return new MinMaxGradient(color);
            }
        }

        // The system's main settings, read and written through the system it came from.
        public struct MainModule
        {
            internal ParticleSystem m_ParticleSystem;

            internal MainModule(ParticleSystem system)
            {
                m_ParticleSystem = system;
            }

            public MinMaxGradient startColor
            {
                get
                {
                    var gradient = new MinMaxGradient();
                    GetStartColor(m_ParticleSystem, ref gradient);
                    return gradient;
                }
                set { SetStartColor(m_ParticleSystem, ref value); }
            }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
        }

        public MainModule main { get { return new MainModule(this); } }

        public void Play() { Play(true); }

        // With children, every particle system below this one plays too.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play([DefaultValue("true")] bool withChildren);

        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }

        public void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior.StopEmitting); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior);

        public void Emit(int count) { Emit_Internal(count); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Emit_Internal(int count);
    }
}
