using System;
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

    // The noise field's dimensions.
    public enum ParticleSystemNoiseQuality
    {
        Low = 0,
        Medium = 1,
        High = 2
    }

    public enum ParticleSystemCurveMode
    {
        Constant = 0,
        Curve = 1,
        TwoCurves = 2,
        TwoConstants = 3
    }

    public enum ParticleSystemGradientMode
    {
        Color = 0,
        Gradient = 1,
        TwoColors = 2,
        TwoGradients = 3,
        RandomColor = 4
    }

    // A particle system: played and stopped with its child systems, emitted into by scripts; its
    // main module's duration and start colour, its emission rate over time, its live particles.
    // Playing systems simulate every frame; nothing is drawn yet.
    public sealed class ParticleSystem : Component
    {
        // One particle as the native particle system lays it out (124 bytes); the setters here
        // leave the motion and orientation state they do not name at zero.
        [StructLayout(LayoutKind.Sequential)]
        public struct Particle
        {
            const uint kRotation3D = 2;
            const float kDegreesToRadians = 0.0174532924f;

            Vector3 m_Position;
            Vector3 m_Velocity;
            Vector3 m_AnimatedVelocity;
            Vector3 m_InitialVelocity;
            Vector3 m_AxisOfRotation;
            Vector3 m_Rotation;
            Vector3 m_AngularVelocity;
            Vector3 m_StartSize;
            Color32 m_StartColor;
            uint m_RandomSeed;
            float m_Lifetime;
            float m_StartLifetime;
            int m_MeshIndex;
            float m_EmitAccumulator;
            uint m_Flags;

            [Obsolete("Please use Particle.remainingLifetime instead. (KestuUpgradable) -> KestuEngine.ParticleSystem/Particle.remainingLifetime", false)]
            public float lifetime { get { return remainingLifetime; } set { remainingLifetime = value; } }

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public Vector3 startSize3D { get { return m_StartSize; } }

            public Vector3 rotation3D
            {
                get { return m_Rotation / kDegreesToRadians; }
                set
                {
                    m_Rotation = value * kDegreesToRadians;
                    m_Flags |= kRotation3D;
                }
            }

            public Vector3 angularVelocity3D
            {
                get { return m_AngularVelocity / kDegreesToRadians; }
                set
                {
                    m_AngularVelocity = value * kDegreesToRadians;
                    m_Flags |= kRotation3D;
                }
            }
        }

        // What an emission overrides of the system's settings: the particle's values, each used only
        // when its flag is set (one byte each, after the particle).
        [StructLayout(LayoutKind.Sequential)]
        public struct EmitParams
        {
            internal Particle m_Particle;
            internal bool m_PositionSet;
            internal bool m_VelocitySet;
            internal bool m_AxisOfRotationSet;
            internal bool m_RotationSet;
            internal bool m_AngularVelocitySet;
            internal bool m_StartSizeSet;
            internal bool m_StartColorSet;
            internal bool m_RandomSeedSet;
            internal bool m_StartLifetimeSet;
            internal bool m_ApplyShapeToPosition;

            public Vector3 position
            {
                get { return m_Particle.position; }
                set
                {
                    m_Particle.position = value;
                    m_PositionSet = true;
                }
            }

            public Vector3 velocity
            {
                get { return m_Particle.velocity; }
                set
                {
                    m_Particle.velocity = value;
                    m_VelocitySet = true;
                }
            }

            public void ResetVelocity()
            {
                m_VelocitySet = false;
            }
        }

        // One colour, a gradient, two colours, two gradients or a random colour from a gradient
        // (native code reads the mode at byte 0, the gradients at 8 and 16, the colours at 24 and 40).
        // The system keeps its own copy of what is set; a value read back holds new gradients.
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxGradient
        {
            ParticleSystemGradientMode m_Mode;
            Gradient m_GradientMin;
            Gradient m_GradientMax;
            Color m_ColorMin;
            Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = ParticleSystemGradientMode.Color;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = Color.black;
                m_ColorMax = color;
            }

            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = ParticleSystemGradientMode.TwoColors;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = min;
                m_ColorMax = max;
            }

            public MinMaxGradient(Gradient gradient)
            {
                m_Mode = ParticleSystemGradientMode.Gradient;
                m_GradientMin = null;
                m_GradientMax = gradient;
                m_ColorMin = Color.black;
                m_ColorMax = Color.black;
            }

            public MinMaxGradient(Gradient min, Gradient max)
            {
                m_Mode = ParticleSystemGradientMode.TwoGradients;
                m_GradientMin = min;
                m_GradientMax = max;
                m_ColorMin = Color.black;
                m_ColorMax = Color.black;
            }

            public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Gradient gradient { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
            public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }

            public static implicit operator MinMaxGradient(Color color)
            {
                return new MinMaxGradient(color);
            }

            public static implicit operator MinMaxGradient(Gradient gradient)
            {
                return new MinMaxGradient(gradient);
            }
        }

        // A constant, a curve times a multiplier, two curves or two constants (native code reads the
        // mode at byte 0, the multiplier at 4, the curves at 8 and 16, the constants at 24 and 28).
        // A value read back holds copies of the system's curves.
        [StructLayout(LayoutKind.Sequential)]
        public struct MinMaxCurve
        {
            ParticleSystemCurveMode m_Mode;
            float m_CurveMultiplier;
            AnimationCurve m_CurveMin;
            AnimationCurve m_CurveMax;
            float m_ConstantMin;
            float m_ConstantMax;

            public MinMaxCurve(float constant)
            {
                m_Mode = ParticleSystemCurveMode.Constant;
                m_CurveMultiplier = 0;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = 0;
                m_ConstantMax = constant;
            }

            public ParticleSystemCurveMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public float curveMultiplier { get { return m_CurveMultiplier; } set { m_CurveMultiplier = value; } }
            public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
            public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public AnimationCurve curve { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }
            public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public float constant { get { return m_ConstantMax; } set { m_ConstantMax = value; } }

            public static implicit operator MinMaxCurve(float constant)
            {
                return new MinMaxCurve(constant);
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

            public float duration { get { return get_duration(m_ParticleSystem); } }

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

            [MethodImpl(MethodImplOptions.InternalCall)] static extern float get_duration(ParticleSystem system);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStartColor(ParticleSystem system, ref MinMaxGradient gradient);
        }

        // The system's emission settings, read through the system it came from.
        public struct EmissionModule
        {
            internal ParticleSystem m_ParticleSystem;

            internal EmissionModule(ParticleSystem system)
            {
                m_ParticleSystem = system;
            }

            public MinMaxCurve rateOverTime
            {
                get
                {
                    var curve = new MinMaxCurve();
                    GetRateOverTime(m_ParticleSystem, ref curve);
                    return curve;
                }
            }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRateOverTime(ParticleSystem system, ref MinMaxCurve curve);
        }

        // The noise module's settings, read and written through the system it came from. A write
        // waits for the system's running update and keeps the value in the module's range.
        public struct NoiseModule
        {
            internal ParticleSystem m_ParticleSystem;

            internal NoiseModule(ParticleSystem system)
            {
                m_ParticleSystem = system;
            }

            // Rows of the module's animated values.
            const int kEnabled = 0, kStrength = 1, kStrengthY = 3, kStrengthZ = 5, kFrequency = 7, kDamping = 8, kOctaveMultiplier = 9,
                kOctaveScale = 10, kScrollSpeed = 11, kRemap = 13, kRemapY = 15, kRemapZ = 17, kPositionAmount = 19, kRotationAmount = 21,
                kSizeAmount = 23;
            // The settings that are not animated.
            const int kSeparateAxes = 0, kRemapEnabled = 1, kOctaveCount = 2, kQuality = 3;

            public bool enabled { get { return GetFloat(m_ParticleSystem, kEnabled) != 0.0f; } set { SetFloat(m_ParticleSystem, kEnabled, value ? 1.0f : 0.0f); } }
            public bool separateAxes { get { return GetInt(m_ParticleSystem, kSeparateAxes) != 0; } set { SetInt(m_ParticleSystem, kSeparateAxes, value ? 1 : 0); } }
            public MinMaxCurve strength { get { return Curve(kStrength); } }
            public float strengthMultiplier { get { return GetFloat(m_ParticleSystem, kStrength); } set { SetFloat(m_ParticleSystem, kStrength, value); } }
            public MinMaxCurve strengthX { get { return Curve(kStrength); } }
            public float strengthXMultiplier { get { return GetFloat(m_ParticleSystem, kStrength); } set { SetFloat(m_ParticleSystem, kStrength, value); } }
            public MinMaxCurve strengthY { get { return Curve(kStrengthY); } }
            public float strengthYMultiplier { get { return GetFloat(m_ParticleSystem, kStrengthY); } set { SetFloat(m_ParticleSystem, kStrengthY, value); } }
            public MinMaxCurve strengthZ { get { return Curve(kStrengthZ); } }
            public float strengthZMultiplier { get { return GetFloat(m_ParticleSystem, kStrengthZ); } set { SetFloat(m_ParticleSystem, kStrengthZ, value); } }
            public float frequency { get { return GetFloat(m_ParticleSystem, kFrequency); } set { SetFloat(m_ParticleSystem, kFrequency, value); } }
            public bool damping { get { return GetFloat(m_ParticleSystem, kDamping) != 0.0f; } set { SetFloat(m_ParticleSystem, kDamping, value ? 1.0f : 0.0f); } }
            public int octaveCount { get { return GetInt(m_ParticleSystem, kOctaveCount); } set { SetInt(m_ParticleSystem, kOctaveCount, value); } }
            public float octaveMultiplier { get { return GetFloat(m_ParticleSystem, kOctaveMultiplier); } set { SetFloat(m_ParticleSystem, kOctaveMultiplier, value); } }
            public float octaveScale { get { return GetFloat(m_ParticleSystem, kOctaveScale); } set { SetFloat(m_ParticleSystem, kOctaveScale, value); } }
            public ParticleSystemNoiseQuality quality { get { return (ParticleSystemNoiseQuality)GetInt(m_ParticleSystem, kQuality); } set { SetInt(m_ParticleSystem, kQuality, (int)value); } }
            public MinMaxCurve scrollSpeed { get { return Curve(kScrollSpeed); } }
            public float scrollSpeedMultiplier { get { return GetFloat(m_ParticleSystem, kScrollSpeed); } set { SetFloat(m_ParticleSystem, kScrollSpeed, value); } }
            public bool remapEnabled { get { return GetInt(m_ParticleSystem, kRemapEnabled) != 0; } set { SetInt(m_ParticleSystem, kRemapEnabled, value ? 1 : 0); } }
            public MinMaxCurve remap { get { return Curve(kRemap); } }
            public float remapMultiplier { get { return GetFloat(m_ParticleSystem, kRemap); } set { SetFloat(m_ParticleSystem, kRemap, value); } }
            public MinMaxCurve remapX { get { return Curve(kRemap); } }
            public float remapXMultiplier { get { return GetFloat(m_ParticleSystem, kRemap); } set { SetFloat(m_ParticleSystem, kRemap, value); } }
            public MinMaxCurve remapY { get { return Curve(kRemapY); } }
            public float remapYMultiplier { get { return GetFloat(m_ParticleSystem, kRemapY); } set { SetFloat(m_ParticleSystem, kRemapY, value); } }
            public MinMaxCurve remapZ { get { return Curve(kRemapZ); } }
            public float remapZMultiplier { get { return GetFloat(m_ParticleSystem, kRemapZ); } set { SetFloat(m_ParticleSystem, kRemapZ, value); } }
            public MinMaxCurve positionAmount { get { return Curve(kPositionAmount); } }
            public MinMaxCurve rotationAmount { get { return Curve(kRotationAmount); } }
            public MinMaxCurve sizeAmount { get { return Curve(kSizeAmount); } }

            MinMaxCurve Curve(int row)
            {
                var curve = new MinMaxCurve();
                GetCurve(m_ParticleSystem, row, ref curve);
                return curve;
            }

            [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFloat(ParticleSystem system, int row);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFloat(ParticleSystem system, int row, float value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetInt(ParticleSystem system, int setting);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInt(ParticleSystem system, int setting, int value);
            [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCurve(ParticleSystem system, int row, ref MinMaxCurve curve);
        }

        public MainModule main { get { return new MainModule(this); } }
        public EmissionModule emission { get { return new EmissionModule(this); } }
        public NoiseModule noise { get { return new NoiseModule(this); } }

        // Playing (stopped systems and those a simulation paused are not).
        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int particleCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void Play() { Play(true); }

        // With children, every particle system below this one plays too (sub-emitters are left to the
        // systems that emit them).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play([DefaultValue("true")] bool withChildren);

        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }

        public void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior.StopEmitting); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop(bool withChildren, ParticleSystemStopBehavior stopBehavior);

        public int GetParticles(Particle[] particles) { return GetParticles(particles, -1, 0); }

        public int GetParticles(Particle[] particles, int size) { return GetParticles(particles, size, 0); }

        // Copies up to size live particles (all that fit with -1) from offset on; returns how many.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetParticles([Out] Particle[] particles, int size, int offset);

        public void Emit(int count) { Emit_Internal(count); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Emit_Internal(int count);

        public void Emit(EmitParams emitParams, int count)
        {
            Emit_Injected(ref emitParams, count);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Emit_Injected(ref EmitParams emitParams, int count);

        [Obsolete("Emit with a single particle structure is deprecated. Pass a ParticleSystem.EmitParams parameter instead, which allows you to override some/all of the emission properties", false)]
        public void Emit(Particle particle)
        {
            Internal_EmitOld(ref particle);
        }

        [Obsolete("Emit with specific parameters is deprecated. Pass a ParticleSystem.EmitParams parameter instead, which allows you to override some/all of the emission properties", false)]
        public void Emit(Vector3 position, Vector3 velocity, float size, float lifetime, Color32 color)
        {
            Particle particle = new Particle();
            particle.position = position;
            particle.velocity = velocity;
            particle.remainingLifetime = lifetime;
            particle.startLifetime = lifetime;
            particle.startSize = size;
            particle.rotation3D = Vector3.zero;
            particle.angularVelocity3D = Vector3.zero;
            particle.startColor = color;
            particle.randomSeed = 5;
            Internal_EmitOld(ref particle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_EmitOld(ref Particle particle);
    }
}

namespace KestuEngine
{
    // The renderer of a particle system; it draws nothing yet.
    public sealed class ParticleSystemRenderer : Renderer
    {
        // How many of its four mesh slots hold a mesh.
        public int meshCount { get { return Internal_GetMeshCount(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int Internal_GetMeshCount();
    }
}
