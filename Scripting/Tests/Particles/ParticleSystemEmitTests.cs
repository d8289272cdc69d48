using KestuEngine;

namespace KestuTest
{
    // The particle records scripts build and the emissions that hand them to native code.
    public class ParticleSystemEmitTests
    {
        static void WithSystem(System.Action<ParticleSystem> body)
        {
            GameObject gameObject = new GameObject("Sparks");
            try
            {
                body(gameObject.AddComponent<ParticleSystem>());
            }
            finally
            {
                Object.DestroyImmediate(gameObject);
                Fake.Calls();
            }
        }

        [Test]
        public void OnlyThePositionSetReachesNativeCodeAsSet()
        {
            WithSystem(system =>
            {
                var emit = new ParticleSystem.EmitParams();
                emit.position = new Vector3(1, 2, 3);
                system.Emit(emit, 4);
                Assert.AreEqual(new[] {"Emit_Injected(4,set=1000000000,position=(1,2,3),velocity=(0,0,0))"}, Fake.Calls());
            });
        }

        [Test]
        public void ResetVelocityClearsOnlyItsFlag()
        {
            WithSystem(system =>
            {
                var emit = new ParticleSystem.EmitParams();
                emit.velocity = new Vector3(0, 5, 0);
                emit.position = Vector3.one;
                emit.ResetVelocity();
                system.Emit(emit, 1);
                Assert.AreEqual(new[] {"Emit_Injected(1,set=1000000000,position=(1,1,1),velocity=(0,5,0))"}, Fake.Calls());
            });
        }

#pragma warning disable 618
        [Test]
        public void TheLegacyEmitSendsSeedFiveAndThreeDimensionalRotation()
        {
            WithSystem(system =>
            {
                system.Emit(new Vector3(1, 0, 0), Vector3.up, 0.5f, 2.0f, new Color32(255, 0, 0, 128));
                Assert.AreEqual(new[] {"Internal_EmitOld(seed=5,flags=2,size=(0.5,0.5,0.5),lifetime=2/2,colour=255,128,rotation=(0,0,0))"},
                    Fake.Calls());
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
    }
}
