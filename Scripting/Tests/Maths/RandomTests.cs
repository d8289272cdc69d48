using System;
using KestuEngine;
using Random = KestuEngine.Random;

namespace KestuTest
{
    // Random over the engine's global generator, put into known states by the test host.
    public class RandomTests
    {
        const uint kX = 0x12345678u, kY = 0x9abcdef0u, kZ = 0x0fedcba9u, kW = 0x87654321u;

        static void Seed()
        {
            Engine.SetRandomState(kX, kY, kZ, kW);
        }

        // Range(1, 0) returns the draw f itself. The expected bits were computed apart from the
        // engine, from the generator's formula: one xorshift128 step, then
        // f = (w & 0x7fffff) * 1.19209304e-07.
        [Test]
        public void FirstFloatDrawsOfAKnownState()
        {
            int[] expected = {0x3f248447, 0x3f4aa2d0, 0x3ed1ac86, 0x3f4ab23c};
            int[] bounded = {0x3f12d53c, unchecked((int)0xbf6a5c20), 0x4039e858, unchecked((int)0xbf6af658)};
            Seed();
            foreach (int bits in expected)
                Assert.AreEqualBits(BitConverter.ToSingle(BitConverter.GetBytes(bits), 0), Random.Range(1f, 0f));
            Seed();
            foreach (int bits in bounded)
                Assert.AreEqualBits(BitConverter.ToSingle(BitConverter.GetBytes(bits), 0), Random.Range(-3f, 7f), "f * -3 + (1 - f) * 7");
        }

        [Test]
        public void EqualIntegerBoundsDoNotAdvanceTheGenerator()
        {
            Seed();
            float first = Random.Range(1f, 0f);
            Seed();
            Assert.AreEqual(3, Random.Range(3, 3));
            Assert.AreEqualBits(first, Random.Range(1f, 0f));
        }

        [Test]
        public void IntegerRangesExcludeTheFirstBoundOnlyWhenReversed()
        {
            Seed();
            var seen = new bool[6];
            for (int i = 0; i < 1000; i++)
            {
                Assert.AreEqual(0, Random.Range(0, 1));
                int reversed = Random.Range(5, 0);
                Assert.IsTrue(reversed >= 1 && reversed <= 5, "(5, 0) gave " + reversed);
                seen[reversed] = true;
                int forward = Random.Range(-2, 2);
                Assert.IsTrue(forward >= -2 && forward < 2, "(-2, 2) gave " + forward);
            }
            for (int value = 1; value <= 5; value++)
                Assert.IsTrue(seen[value], "(5, 0) never gave " + value);
        }

        // A zero draw: min + 0 forward, min - 0 reversed, and the float draw 0 gives max.
        [Test]
        public void ADrawOfZeroGivesTheBoundsTheRulesName()
        {
            Engine.SetRandomState(0, 0, 0, 0);
            Assert.AreEqual(5, Random.Range(5, 9));
            Assert.AreEqual(9, Random.Range(9, 5));
            Assert.AreEqualBits(5f, Random.Range(2f, 5f));
            // The next draw of this state has all 23 low bits set: f = 1 gives min.
            Engine.SetRandomState(0x004a8c2bu, 0, 0, 0);
            Assert.AreEqualBits(2f, Random.Range(2f, 5f));
        }

        // The global generator has no lock: a draw from another thread is reported where the build
        // compiles assertions in.
        [Test]
        public void ADrawOffTheMainThreadIsReported()
        {
            float drawn = -1f;
            var thread = new System.Threading.Thread(() => drawn = Random.Range(0f, 1f));
            thread.Start();
            thread.Join();
            Assert.IsTrue(drawn >= 0f && drawn <= 1f, "drawn " + drawn);
            if (Engine.AssertsEnabled())
                Assert.LogContains("Assertion failed: Random is drawn from a thread other than the main thread");
            else
                Assert.LogIsEmpty();
            Assert.AreEqual(3, Random.Range(3, 4));
            Assert.LogIsEmpty();
        }

        [Test]
        public void FloatRangesTakeTheBoundsInEitherOrder()
        {
            Seed();
            for (int i = 0; i < 1000; i++)
            {
                float value = Random.Range(2f, 1f);
                Assert.IsTrue(value >= 1f && value <= 2f, "(2, 1) gave " + value.ToString("R"));
            }
        }
    }
}
