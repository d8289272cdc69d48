using System;
using Object = KestuEngine.Object;
using System.Runtime.CompilerServices;
using KestuEngine;

namespace KestuTest
{
    // Hooks over the native particle system.
    public static class ParticleObjects
    {
        // The particle at index; false past the last one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool ParticleAt(ParticleSystem system, int index, out ParticleSystem.Particle particle);

        // Whether a script changed the system's start colour or emitted into it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool ScriptModified(ParticleSystem system);

        // Puts the mesh (null to empty it) into mesh slot 0 to 3 of the renderer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetMeshAt(ParticleSystemRenderer renderer, int slot, Mesh mesh);

        // Bit 0: emission stopped; bit 1: explicit particles; -1 for a dead system.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StateBits(ParticleSystem system);

        // One update of the system by dt, as its update job runs it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateSystem(ParticleSystem system, float dt);

        // The frame's end-update: systems without particles whose emission stopped stop.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndUpdateAll();

        // A fixed seed (the main module's lanes seeded from it, none fresh on play) and start
        // lifetimes between two constants.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FixStartValues(ParticleSystem system, uint seed, float lifetimeMin, float lifetimeMax);

        // The shape module off: particles are born at the emitter's origin.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisableShape(ParticleSystem system);

        public static ParticleSystem.Particle[] Particles(ParticleSystem system)
        {
            var particles = new System.Collections.Generic.List<ParticleSystem.Particle>();
            ParticleSystem.Particle particle;
            while (ParticleAt(system, particles.Count, out particle))
                particles.Add(particle);
            return particles.ToArray();
        }

        public static void WithSystem(Action<ParticleSystem> body)
        {
            GameObject gameObject = new GameObject("Sparks");
            try
            {
                body(gameObject.AddComponent<ParticleSystem>());
            }
            finally
            {
                Object.DestroyImmediate(gameObject);
            }
        }
    }

    // The particle records scripts build and the emissions that hand them to native code.
    public class ParticleSystemEmitTests
    {
        // Only the position is taken from the parameters; the rest are the main module's start
        // values (lifetime 5, size 1, white, speed 5 along the emitter's z axis).
        [Test]
        public void OnlyThePositionSetReachesTheParticle()
        {
            ParticleObjects.WithSystem(system =>
            {
                var emit = new ParticleSystem.EmitParams();
                emit.position = new Vector3(1, 2, 3);
                system.Emit(emit, 4);
                ParticleSystem.Particle[] particles = ParticleObjects.Particles(system);
                Assert.AreEqual(4, particles.Length);
                foreach (ParticleSystem.Particle particle in particles)
                {
                    Assert.AreEqual(new Vector3(1, 2, 3), particle.position);
                    Assert.AreEqual(new Vector3(0, 0, 5), particle.velocity);
                    Assert.AreEqual(5f, particle.startLifetime);
                    Assert.AreEqual(Vector3.one, particle.startSize3D);
                    Assert.AreEqual(new Color32(255, 255, 255, 255), particle.startColor);
                }
                Assert.IsTrue(ParticleObjects.ScriptModified(system));
            });
        }

        [Test]
        public void ResetVelocityClearsOnlyItsFlag()
        {
            ParticleObjects.WithSystem(system =>
            {
                var emit = new ParticleSystem.EmitParams();
                emit.velocity = new Vector3(0, 5, 0);
                emit.position = Vector3.one;
                emit.ResetVelocity();
                system.Emit(emit, 1);
                emit.velocity = new Vector3(0, 5, 0);
                system.Emit(emit, 1);
                ParticleSystem.Particle[] particles = ParticleObjects.Particles(system);
                Assert.AreEqual(2, particles.Length);
                Assert.AreEqual(new Vector3(0, 0, 5), particles[0].velocity);
                Assert.AreEqual(new Vector3(0, 5, 0), particles[1].velocity);
                Assert.AreEqual(Vector3.one, particles[1].position);
            });
        }

#pragma warning disable 618
        [Test]
        public void TheLegacyEmitKeepsTheWholeParticle()
        {
            ParticleObjects.WithSystem(system =>
            {
                system.Emit(new Vector3(1, 0, 0), Vector3.up, 0.5f, 2.0f, new Color32(255, 0, 0, 128));
                ParticleSystem.Particle[] particles = ParticleObjects.Particles(system);
                Assert.AreEqual(1, particles.Length);
                Assert.AreEqual(5u, particles[0].randomSeed);
                Assert.AreEqual(new Vector3(0.5f, 0.5f, 0.5f), particles[0].startSize3D);
                Assert.AreEqual(2f, particles[0].remainingLifetime);
                Assert.AreEqual(2f, particles[0].startLifetime);
                Assert.AreEqual(new Color32(255, 0, 0, 128), particles[0].startColor);
                Assert.AreEqual(Vector3.up, particles[0].velocity);
                Assert.AreEqual(Vector3.zero, particles[0].rotation3D);
            });
        }

        // Four xorshift128 generators, lane i seeded with seed + 367 i; a draw's uniform value is
        // its low 23 bits times the float one unit above 2^-23.
        class ReferenceLanes
        {
            readonly uint[] m_X = new uint[4], m_Y = new uint[4], m_Z = new uint[4], m_W = new uint[4];

            public ReferenceLanes(uint seed)
            {
                for (int i = 0; i < 4; ++i)
                {
                    m_X[i] = seed + 367u * (uint)i;
                    m_Y[i] = unchecked(m_X[i] * 1812433253u + 1u);
                    m_Z[i] = unchecked(m_Y[i] * 1812433253u + 1u);
                    m_W[i] = unchecked(m_Z[i] * 1812433253u + 1u);
                }
            }

            public uint[] Next()
            {
                var output = new uint[4];
                for (int i = 0; i < 4; ++i)
                {
                    uint t = m_X[i] ^ (m_X[i] << 11);
                    m_X[i] = m_Y[i];
                    m_Y[i] = m_Z[i];
                    m_Z[i] = m_W[i];
                    m_W[i] = m_W[i] ^ (m_W[i] >> 19) ^ t ^ (t >> 8);
                    output[i] = m_W[i];
                }
                return output;
            }

            public static float Uniform(uint bits)
            {
                return (float)(bits & 0x7FFFFFu) * BitConverter.ToSingle(BitConverter.GetBytes(0x34000001u), 0);
            }
        }

        // The game's sparks: position and velocity set, the rest drawn in order (rotation, size,
        // colour, seed, lifetime) for the group of three.
        [Test]
        public void SetPositionAndVelocityKeepTheDrawsOfTheRest()
        {
            ParticleObjects.WithSystem(system =>
            {
                ParticleObjects.FixStartValues(system, 12345u, 2f, 4f);
                var emit = new ParticleSystem.EmitParams();
                emit.position = new Vector3(1, 2, 0);
                emit.velocity = new Vector3(0, 3, 0);
                system.Emit(emit, 3);
                var reference = new ReferenceLanes(12345u);
                reference.Next();
                reference.Next();
                reference.Next();
                uint[] seeds = reference.Next();
                uint[] lifetimes = reference.Next();
                ParticleSystem.Particle[] particles = ParticleObjects.Particles(system);
                Assert.AreEqual(3, particles.Length);
                for (int i = 0; i < 3; ++i)
                {
                    Assert.AreEqual(new Vector3(1, 2, 0), particles[i].position);
                    Assert.AreEqual(new Vector3(0, 3, 0), particles[i].velocity);
                    Assert.AreEqual(seeds[i], particles[i].randomSeed);
                    Assert.AreEqualBits(2f + ReferenceLanes.Uniform(lifetimes[i]) * 2f, particles[i].startLifetime);
                    Assert.AreEqual(particles[i].startLifetime, particles[i].remainingLifetime);
                }

                // The game's colour swatch: a constant start colour reaches the next particles.
                ParticleSystem.MainModule main = system.main;
                main.startColor = new Color(1f, 0.5f, 0f, 1f);
                system.Emit(emit, 2);
                particles = ParticleObjects.Particles(system);
                Assert.AreEqual(5, particles.Length);
                for (int i = 3; i < 5; ++i)
                    Assert.AreEqual(new Color32(255, 128, 0, 255), particles[i].startColor);
            });
        }

        // Degrees in, radians stored; the obsolete lifetime is the remaining lifetime.
        [Test]
        public void ParticleSettersConvertAndShare()
        {
            var particle = new ParticleSystem.Particle();
            particle.rotation3D = new Vector3(180, 0, 90);
            Assert.AreEqualBits(3.14159274f, particle.rotation3D.x * 0.0174532924f);
            particle.lifetime = 3;
            Assert.AreEqual(3.0f, particle.remainingLifetime);
            particle.startSize = 2;
            Assert.AreEqual(new Vector3(2, 2, 2), particle.startSize3D);
        }
#pragma warning restore 618

        [Test]
        public void TheGradientsColourIsItsMaximumColourOnly()
        {
            var gradient = new ParticleSystem.MinMaxGradient(Color.red, Color.green);
            gradient.color = Color.white;
            Assert.AreEqual(Color.red, gradient.colorMin);
            Assert.AreEqual(Color.white, gradient.colorMax);
            Assert.AreEqual(ParticleSystemGradientMode.TwoColors, gradient.mode);
        }

        // A system holds maxNumParticles (1000 for a new one) at most; a count of 0 or less emits
        // none.
        [Test]
        public void EmissionsStopAtTheMostParticlesASystemHolds()
        {
            ParticleObjects.WithSystem(system =>
            {
                system.Emit(int.MaxValue);
                system.Emit(new ParticleSystem.EmitParams(), 5);
                Assert.AreEqual(1000, ParticleObjects.Particles(system).Length);
                system.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
                Assert.AreEqual(0, ParticleObjects.Particles(system).Length);
            });
        }

        // The main module's duration and the emission rate as a new system has them: five seconds,
        // ten particles a second, no curves.
        [Test]
        public void TheSettingsReadBackFromTheSystem()
        {
            ParticleObjects.WithSystem(system =>
            {
                Assert.AreEqual(5f, system.main.duration);
                ParticleSystem.MinMaxCurve rate = system.emission.rateOverTime;
                Assert.AreEqual(ParticleSystemCurveMode.Constant, rate.mode);
                Assert.AreEqual(10f, rate.constant);
                Assert.IsTrue(rate.curveMax == null && rate.curveMin == null);
            });
        }
    }

    // Scripts emitting into a system: it plays to let the particles live, then stops by itself.
#pragma warning disable 618
    public class ScriptEmission
    {
        [Test]
        public void NoCountEmitsNothingAndLeavesTheSystemStopped()
        {
            ParticleObjects.WithSystem(system =>
            {
                system.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
                foreach (int count in new[] {0, -1, int.MinValue})
                {
                    system.Emit(count);
                    system.Emit(new ParticleSystem.EmitParams(), count);
                }
                Assert.IsFalse(system.isPlaying);
                Assert.AreEqual(0, system.particleCount);
            });
        }

        // The five particles are born at the emitter heading along z at the start speed; the
        // system plays without emitting, and the frame's end-update stops it once they died.
        [Test]
        public void AStoppedSystemPlaysUntilTheEmittedParticlesDied()
        {
            ParticleObjects.WithSystem(system =>
            {
                system.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
                ParticleObjects.DisableShape(system);
                system.Emit(5);
                Assert.IsTrue(system.isPlaying);
                Assert.AreEqual(1, ParticleObjects.StateBits(system));
                ParticleSystem.Particle[] particles = ParticleObjects.Particles(system);
                Assert.AreEqual(5, particles.Length);
                foreach (ParticleSystem.Particle particle in particles)
                {
                    Assert.AreEqual(Vector3.zero, particle.position);
                    Assert.AreEqual(new Vector3(0, 0, 5), particle.velocity);
                    Assert.AreEqual(5f, particle.remainingLifetime);
                }
                ParticleObjects.EndUpdateAll();
                Assert.IsTrue(system.isPlaying);
                ParticleObjects.UpdateSystem(system, 1f);
                Assert.AreEqual(5, system.particleCount);
                Assert.IsTrue(Mathf.Abs(ParticleObjects.Particles(system)[0].position.z - 5f) < 1e-4f);
                ParticleObjects.UpdateSystem(system, 4.5f);
                Assert.AreEqual(0, system.particleCount);
                ParticleObjects.EndUpdateAll();
                Assert.IsFalse(system.isPlaying);
            });
        }

        // A record's remaining lifetime is at most its start lifetime; one with nothing left to
        // live is not emitted. Records and parameters make the particles explicit.
        [Test]
        public void RecordsAndParametersAreKeptAsGiven()
        {
            ParticleObjects.WithSystem(system =>
            {
                system.Stop(false, ParticleSystemStopBehavior.StopEmittingAndClear);
                var particle = new ParticleSystem.Particle();
                particle.position = new Vector3(1, 2, 0);
                particle.startLifetime = 2f;
                particle.remainingLifetime = 3f;
                system.Emit(particle);
                Assert.AreEqual(3, ParticleObjects.StateBits(system));
                particle.remainingLifetime = 0f;
                system.Emit(particle);
                particle.remainingLifetime = float.NaN;
                system.Emit(particle);
                ParticleSystem.Particle[] particles = ParticleObjects.Particles(system);
                Assert.AreEqual(1, particles.Length);
                Assert.AreEqual(2f, particles[0].remainingLifetime);
                Assert.AreEqual(new Vector3(1, 2, 0), particles[0].position);

                var emit = new ParticleSystem.EmitParams();
                emit.position = new Vector3(0.1f, -7.25f, 3f);
                system.Emit(emit, 3);
                particles = ParticleObjects.Particles(system);
                Assert.AreEqual(4, particles.Length);
                for (int i = 1; i < 4; ++i)
                    Assert.AreEqual(new Vector3(0.1f, -7.25f, 3f), particles[i].position);
            });
        }

        [Test]
        public void ADestroyedSystemRaisesNullReference()
        {
            GameObject gameObject = new GameObject("Gone");
            ParticleSystem system = gameObject.AddComponent<ParticleSystem>();
            Object.DestroyImmediate(gameObject);
            Assert.Throws<NullReferenceException>(() => system.Emit(new ParticleSystem.EmitParams(), 2));
            Assert.Throws<NullReferenceException>(() => system.Emit(new ParticleSystem.Particle()));
            ParticleSystem none = null;
            Assert.Throws<NullReferenceException>(() => none.Emit(3));
        }
    }
#pragma warning restore 618

    // The particle-system bindings against their edge cases.
    public class ParticleBindings
    {
        static Gradient TwoKeys(Color from, Color to)
        {
            var gradient = new Gradient();
            gradient.SetKeys(new[] {new GradientColorKey(from, 0f), new GradientColorKey(to, 1f)},
                new[] {new GradientAlphaKey(1f, 0f), new GradientAlphaKey(1f, 1f)});
            return gradient;
        }

        [Test]
        public void Table()
        {
            ParticleObjects.WithSystem(system =>
            {
                ParticleSystem.MainModule main = system.main;
                Assert.IsFalse(ParticleObjects.ScriptModified(system));

                // Mode 1 with no gradient leaves the white default.
                main.startColor = new ParticleSystem.MinMaxGradient((Gradient)null);
                Assert.IsTrue(ParticleObjects.ScriptModified(system));
                ParticleSystem.MinMaxGradient read = main.startColor;
                Assert.AreEqual(ParticleSystemGradientMode.Gradient, read.mode);
                Assert.IsNull(read.gradientMin);
                Assert.AreEqual(new Gradient(), read.gradient);

                // Mode 0 sets and reads the maximum colour only; mode 2 both colours.
                main.startColor = new ParticleSystem.MinMaxGradient(new Color(0f, 0f, 1f, 1f), Color.green);
                Assert.AreEqual(new Color(0f, 0f, 1f, 1f), main.startColor.colorMin);
                main.startColor = Color.red;
                read = main.startColor;
                Assert.AreEqual(ParticleSystemGradientMode.Color, read.mode);
                Assert.AreEqual(Color.red, read.color);
                Assert.AreEqual(new Color(0f, 0f, 0f, 0f), read.colorMin);
                main.startColor = new ParticleSystem.MinMaxGradient(new Color(0f, 1f, 1f, 1f), Color.red);
                Assert.AreEqual(new Color(0f, 1f, 1f, 1f), main.startColor.colorMin);

                // State 3 reads back as two new gradients: changing them leaves the system's.
                Gradient low = TwoKeys(Color.red, new Color(0f, 0f, 1f, 1f)), high = TwoKeys(Color.green, Color.white);
                main.startColor = new ParticleSystem.MinMaxGradient(low, high);
                read = main.startColor;
                Assert.AreEqual(ParticleSystemGradientMode.TwoGradients, read.mode);
                Assert.AreNotSame(low, read.gradientMin);
                Assert.AreEqual(low, read.gradientMin);
                Assert.AreEqual(high, read.gradientMax);
                read.gradientMin.SetKeys(new[] {new GradientColorKey(Color.yellow, 0f)}, new[] {new GradientAlphaKey(0.5f, 0f)});
                Assert.AreEqual(low, main.startColor.gradientMin);
                low.SetKeys(new[] {new GradientColorKey(Color.yellow, 0f)}, new[] {new GradientAlphaKey(0.5f, 0f)});
                Assert.AreEqual(TwoKeys(Color.red, new Color(0f, 0f, 1f, 1f)), main.startColor.gradientMin, "nor is the script's own gradient");

                // Mode 4 takes the maximum gradient only.
                main.startColor = new ParticleSystem.MinMaxGradient(high) {mode = ParticleSystemGradientMode.RandomColor};
                read = main.startColor;
                Assert.AreEqual(ParticleSystemGradientMode.RandomColor, read.mode);
                Assert.AreEqual(high, read.gradientMax);
                Assert.IsNull(read.gradientMin);

                // A mode no system knows is refused and logged.
                Log.Drain();
                main.startColor = new ParticleSystem.MinMaxGradient(Color.red) {mode = (ParticleSystemGradientMode)7};
                Assert.AreEqual(new[] {"The start colour's gradient mode 7 is not a known mode; the start colour is unchanged."},
                    Array.ConvertAll(Log.Drain(), e => e.message));
                Assert.AreEqual(ParticleSystemGradientMode.RandomColor, main.startColor.mode);

                // Emit_Internal with a count of -3 emits nothing and raises nothing.
                system.Emit(-3);
                system.Emit(new ParticleSystem.EmitParams(), 0);
                Assert.AreEqual(0, ParticleObjects.Particles(system).Length);
                system.Emit(2);
                Assert.AreEqual(2, ParticleObjects.Particles(system).Length);
            });

            // The renderer counts the meshes its four slots hold.
            var holder = new GameObject("Rendered");
            ParticleSystemRenderer renderer = holder.AddComponent<ParticleSystemRenderer>();
            Assert.AreEqual(0, renderer.meshCount);
            Mesh second = new Mesh(), fourth = new Mesh();
            Assert.IsTrue(ParticleObjects.SetMeshAt(renderer, 1, second));
            Assert.IsTrue(ParticleObjects.SetMeshAt(renderer, 3, fourth));
            Assert.IsFalse(ParticleObjects.SetMeshAt(renderer, 4, fourth));
            Assert.AreEqual(2, renderer.meshCount);
            Object.DestroyImmediate(fourth);
            Assert.AreEqual(1, renderer.meshCount, "a destroyed mesh is no mesh");
            Object.DestroyImmediate(holder);
            Assert.Throws<NullReferenceException>(() => { int n = renderer.meshCount; });

            // A module of no system, and calls on a destroyed one.
            var own = new ParticleSystem.MainModule();
            var e1 = Assert.Throws<NullReferenceException>(() => { ParticleSystem.MinMaxGradient g = own.startColor; });
            Assert.AreEqual("Do not create your own module instances, get them from a ParticleSystem instance", e1.Message);
            ParticleSystem dead = new GameObject("Dead").AddComponent<ParticleSystem>();
            ParticleSystem.MainModule deadMain = dead.main;
            Object.DestroyImmediate(dead.gameObject);
            Assert.Throws<NullReferenceException>(() => dead.Emit(1));
            Assert.Throws<NullReferenceException>(() => dead.Emit(new ParticleSystem.EmitParams(), 1));
            Assert.Throws<NullReferenceException>(() => deadMain.startColor = Color.red);
        }
    }

    // Play and stop over a system's hierarchy.
    public class ParticleSystemPlaybackTests
    {
        [Test]
        public void PlayAndStopReachTheSystemsBelow()
        {
            GameObject parent = new GameObject("Fountain");
            GameObject child = new GameObject("Spray");
            try
            {
                ParticleSystem top = parent.AddComponent<ParticleSystem>();
                child.transform.parent = parent.transform;
                ParticleSystem below = child.AddComponent<ParticleSystem>();
                Assert.IsTrue(top.isPlaying && below.isPlaying, "they play on awake");
                top.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
                Assert.IsFalse(top.isPlaying || below.isPlaying);
                top.Play(false);
                Assert.IsTrue(top.isPlaying);
                Assert.IsFalse(below.isPlaying, "without children only the system itself");
                top.Play();
                below.Emit(3);
                Assert.AreEqual(3, below.particleCount);
                top.Stop(true, ParticleSystemStopBehavior.StopEmitting);
                Assert.AreEqual(3, below.particleCount, "stopping emission keeps the particles");
                Assert.IsTrue(below.isPlaying);
                top.Stop();
                Assert.AreEqual(3, below.particleCount);
                top.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
                Assert.AreEqual(0, below.particleCount);
            }
            finally
            {
                Object.DestroyImmediate(parent);
            }
        }

        [Test]
        public void ADestroyedSystemRaisesTheNullReferenceError()
        {
            GameObject holder = new GameObject("Gone");
            ParticleSystem system = holder.AddComponent<ParticleSystem>();
            Object.DestroyImmediate(holder);
            Assert.Throws<NullReferenceException>(() => system.Play());
            Assert.Throws<NullReferenceException>(() => { bool playing = system.isPlaying; });
        }
    }
}
