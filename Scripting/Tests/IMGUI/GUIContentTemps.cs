using KestuEngine;

namespace KestuTest
{
    // Managed contents converted into the GUI's four rotating native temporaries.
    public class GUIContentTemps
    {
        static string[] Convert(GUIContent content)
        {
            return GuiHost.ConvertContent(content).Split('|');
        }

        [Test]
        public void TheFifthConversionReusesTheFirstTemporary()
        {
            var texture = new Texture2D(2, 2);
            string[] first = Convert(new GUIContent("one", texture, "tip"));
            Assert.AreEqual(new[] {"one", "tip", Engine.InstanceIDOf(texture).ToString()}, new[] {first[0], first[1], first[2]});
            var addresses = new System.Collections.Generic.List<string> {first[3]};
            for (int i = 2; i <= 4; ++i)
            {
                string address = Convert(new GUIContent("n" + i))[3];
                Assert.IsFalse(addresses.Contains(address), "four distinct temporaries");
                addresses.Add(address);
            }
            string[] fifth = Convert(new GUIContent("\u00e9\u20ac"));
            Assert.AreEqual(first[3], fifth[3]);
            Assert.AreEqual(new[] {"\u00e9\u20ac", "", "0"}, new[] {fifth[0], fifth[1], fifth[2]});
        }

        [Test]
        public void ANullContentConvertsToEmptyAndWarnsOncePerCall()
        {
            Convert(new GUIContent("kept", "tip"));
            Log.Drain();
            for (int i = 0; i < 4; ++i)
                Convert(new GUIContent("filler", "tip"));
            string[] empty = Convert(null);
            Assert.AreEqual(new[] {"", "", "0"}, new[] {empty[0], empty[1], empty[2]});
            Assert.LogContains("GUIContent is null. Use GUIContent.none.");
            Assert.LogIsEmpty();
            Convert(null);
            Convert(null);
            Assert.AreEqual(2, Log.Drain().Length);
        }
    }
}
