using KestuEngine;
using KestuTest;

namespace ScreenChecks
{
// The random sprite pickers on a real sprite renderer.
public class Pickers
{
    static global::ColorSpritePicker Picker(int count, bool avoidRepeat)
    {
        GameHost.Start();
        var holder = new GameObject("Backdrop");
        SpriteRenderer renderer = holder.AddComponent<SpriteRenderer>();
        var picker = holder.AddComponent<global::ColorSpritePicker>();
        picker.avoidRepeat = avoidRepeat;
        picker.colors = new Color[count];
        for (int i = 0; i < count; i++)
        {
            picker.sprites.Add(BallLab.NewSprite("sprite " + i));
            picker.colors[i] = new Color(0.1f * (i + 1), 0.2f, 0.3f, 1f);
        }
        Assert.IsTrue(renderer.sprite == null, "nothing shown before a pick");
        return picker;
    }

    static SpriteRenderer Shown(global::RandomSpritePicker picker)
    {
        return picker.GetComponent<SpriteRenderer>();
    }

    [Test]
    public void TwoSpritesAvoidingRepeatsStartWithTheFirstAndAlternate()
    {
        global::ColorSpritePicker picker = Picker(2, true);
        for (int pick = 0; pick < 6; pick++)
        {
            picker.Pick();
            Assert.AreEqual(pick % 2, picker.Index, "pick " + pick);
            Assert.AreSame(picker.sprites[pick % 2], Shown(picker).sprite, "shown at pick " + pick);
            Assert.AreSame(picker.sprites[pick % 2], picker.CurrentSprite);
            Assert.AreEqual(picker.colors[pick % 2], picker.CurrentColor, "the colour of the pick");
        }
    }

    [TestCase(true)]
    [TestCase(false)]
    public void OneSpriteIsAlwaysPicked(bool avoidRepeat)
    {
        global::ColorSpritePicker picker = Picker(1, avoidRepeat);
        for (int pick = 0; pick < 4; pick++)
        {
            picker.Pick();
            Assert.AreEqual(0, picker.Index);
            Assert.AreSame(picker.sprites[0], Shown(picker).sprite);
        }
    }

    [Test]
    public void ManySpritesNeverRepeatAndTheColourFollowsThePick()
    {
        global::ColorSpritePicker picker = Picker(4, true);
        int last = -1;
        for (int pick = 0; pick < 40; pick++)
        {
            picker.Pick();
            Assert.IsTrue(picker.Index >= 0 && picker.Index < 4, "in range");
            Assert.IsTrue(last != picker.Index, "no repeat at pick " + pick);
            if (pick == 0)
                Assert.IsTrue(picker.Index != 3, "the first pick leaves out the last entry");
            Assert.AreEqual(picker.colors[picker.Index], picker.CurrentColor);
            last = picker.Index;
        }
    }

    [Test]
    public void SyncFromRendererFindsTheShownSpriteOrKeepsTheIndex()
    {
        global::ColorSpritePicker picker = Picker(3, true);
        Shown(picker).sprite = picker.sprites[2];
        picker.SyncFromRenderer();
        Assert.AreEqual(2, picker.Index);
        Shown(picker).sprite = BallLab.NewSprite("elsewhere");
        picker.SyncFromRenderer();
        Assert.AreEqual(2, picker.Index, "unchanged for a sprite not in the list");
    }

    [Test]
    public void AnEmptyListPicksNothingAndShowsNothing()
    {
        global::ColorSpritePicker picker = Picker(0, true);
        picker.Pick();
        Assert.IsTrue(Shown(picker).sprite == null);
    }
}
}
