using KestuEngine;

namespace KestuTest
{
    // Shader.PropertyToID answered by the engine's property-name registry: built-in names take
    // their tagged ids, aliases their primary name's, ordinary names one ordinal each.
    public class ShaderPropertyIdTests
    {
        [TestCase("_Time", 0x4000004B)]
        [TestCase("glstate_light1_position", 0x40000009)]
        [TestCase("kestu_LightPosition1", 0x40000009)]
        [TestCase("_World2Shadow", unchecked((int)0x80000006))]
        [TestCase("white", unchecked((int)0xC0000000))]
        [TestCase("", 0)]
        [TestCase("<noninit>", -1)]
        public void NamesGiveTheRegistrysHandles(string name, int id)
        {
            Assert.AreEqual(id, Shader.PropertyToID(name));
        }

        [Test]
        public void ANullNameGivesMinusOne()
        {
            Assert.AreEqual(-1, Shader.PropertyToID(null));
        }

        [Test]
        public void AnOrdinaryNameKeepsOneOrdinal()
        {
            int color = Shader.PropertyToID("_Color");
            Assert.AreEqual(color, Shader.PropertyToID("_Color"));
            Assert.IsTrue(color > 0 && color < 0x40000000);
            Assert.IsTrue(Shader.PropertyToID("_color") != color);
        }
    }
}
