using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using KestuEngine;
using KestuTest;
using Object = KestuEngine.Object;

// Sets that count what they were asked to apply.
public class CountingIndexSet : VariantSet<string>
{
    public readonly List<string> applied = new List<string>();

    protected override void ApplyVariant(GameObject target, int index)
    {
        applied.Add(target.name + " " + index);
    }
}

public class CountingFlagSet : FlagVariantSetBase
{
    public readonly List<string> applied = new List<string>();

    protected override void ApplyVariant(GameObject target, int flag)
    {
        applied.Add(target.name + " " + flag);
    }
}

public class CountingBoolSet : BoolVariantSet<string>
{
    public readonly List<string> applied = new List<string>();

    protected override void ApplyVariant(GameObject target, bool on)
    {
        applied.Add(target.name + " " + on);
    }
}

public class StringSet : VariantSet<string>
{
    protected override void ApplyVariant(GameObject target, int index) {}
}

public class VectorFlags : FlagVariantSet<Vector3>
{
    protected override void ApplyVariant(GameObject target, int flag) {}
}

public class StringSwitch : BoolVariantSet<string>
{
    protected override void ApplyVariant(GameObject target, bool on) {}
}

public class Variants
{
    [DllImport("__Internal", EntryPoint = "KestuGameHostMakeAsset")]
    static extern int MakeAsset(string kind, string name);

    [DllImport("__Internal", EntryPoint = "KestuGameHostAnimatorController")]
    static extern IntPtr ControllerOf(IntPtr animator);

    static T Asset<T>(string kind, string name) where T : Object
    {
        var asset = GameHost.ObjectOf<T>(MakeAsset(kind, name));
        Assert.IsTrue(asset != null, "made " + name);
        return asset;
    }

    static Sprite NewSprite(string name) { return Asset<Sprite>("Sprite", name); }

    static RuntimeAnimatorController NewController(string name) { return Asset<RuntimeAnimatorController>("AnimatorController", name); }

    static bool Shows(Animator animator, RuntimeAnimatorController controller)
    {
        IntPtr shown = ControllerOf(GameHost.NativeOf(animator));
        return controller == null ? shown == IntPtr.Zero : shown == GameHost.NativeOf(controller);
    }

    [TestCase(-1, null)]
    [TestCase(0, "zero")]
    [TestCase(1, "one")]
    [TestCase(2, "two")]
    [TestCase(3, "three")]
    [TestCase(4, null)]
    [TestCase(100, null)]
    [TestCase(int.MinValue, null)]
    public void IndexSetGet(int index, string expected)
    {
        var set = ScriptableObject.CreateInstance<StringSet>();
        set.variant0 = "zero";
        set.variant1 = "one";
        set.variant2 = "two";
        set.variant3 = "three";
        Assert.AreEqual(expected, set.Get(index));
    }

    [TestCase(0, 0f)]
    [TestCase(1, 1f)]
    [TestCase(2, 2f)]
    [TestCase(3, 0f)]
    [TestCase(4, 4f)]
    [TestCase(5, 0f)]
    [TestCase(6, 0f)]
    [TestCase(7, 0f)]
    [TestCase(8, 8f)]
    [TestCase(12, 0f)]
    [TestCase(16, 0f)]
    [TestCase(-8, 0f)]
    public void FlagSetGet(int flag, float expectedX)
    {
        var set = ScriptableObject.CreateInstance<VectorFlags>();
        set.forFlag1 = new Vector3(1f, 10f, 100f);
        set.forFlag2 = new Vector3(2f, 20f, 200f);
        set.forFlag4 = new Vector3(4f, 40f, 400f);
        set.forFlag8 = new Vector3(8f, 80f, 800f);
        Assert.AreEqual(expectedX == 0f ? Vector3.zero : new Vector3(expectedX, expectedX * 10f, expectedX * 100f), set.Get(flag));
    }

    [Test]
    public void BoolSetGet()
    {
        var set = ScriptableObject.CreateInstance<StringSwitch>();
        set.whenTrue = "on";
        set.whenFalse = "off";
        Assert.AreEqual("on", set.Get(true));
        Assert.AreEqual("off", set.Get(false));
    }

    static VariantSelector Selector(string name, CountingIndexSet index, CountingFlagSet flag, CountingBoolSet on)
    {
        var selector = new GameObject(name).AddComponent<VariantSelector>();
        selector.indexSets = new VariantSetBase[] {index};
        selector.flagSets = new FlagVariantSetBase[] {flag};
        selector.boolSets = new BoolVariantSetBase[] {on};
        return selector;
    }

    [Test]
    public void SelectorAppliesChangedValuesAndPassesThemOn()
    {
        var index = ScriptableObject.CreateInstance<CountingIndexSet>();
        var flag = ScriptableObject.CreateInstance<CountingFlagSet>();
        var on = ScriptableObject.CreateInstance<CountingBoolSet>();
        VariantSelector root = Selector("root", index, flag, on);
        VariantSelector part = Selector("part", index, flag, on);
        root.children = new[] {part};

        root.SetIndex(0);
        Assert.AreEqual(new[] {"root 0", "part 0"}, index.applied.ToArray(), "a new selector applies index 0");
        root.SetIndex(0);
        Assert.AreEqual(2, index.applied.Count, "the second time does nothing");
        root.SetFlag(0);
        Assert.AreEqual(0, flag.applied.Count, "flag 0 counts as applied");
        root.SetFlag(4);
        Assert.AreEqual(new[] {"root 4", "part 4"}, flag.applied.ToArray());
        root.SetBool(false);
        root.SetBool(false);
        Assert.AreEqual(new[] {"root False", "part False"}, on.applied.ToArray(), "a new selector applies false once");

        // A part that already shows the value stops the walk below it.
        VariantSelector leaf = Selector("leaf", index, flag, on);
        part.children = new[] {leaf};
        index.applied.Clear();
        part.SetIndex(2);
        leaf.SetIndex(1);
        index.applied.Clear();
        root.SetIndex(2);
        Assert.AreEqual(new[] {"root 2"}, index.applied.ToArray(), "the part at 2 is skipped and its leaf not visited");

        root.skipUnchanged = false;
        part.skipUnchanged = false;
        leaf.skipUnchanged = false;
        index.applied.Clear();
        root.SetIndex(2);
        root.SetIndex(2);
        Assert.AreEqual(new[] {"root 2", "part 2", "leaf 2", "root 2", "part 2", "leaf 2"}, index.applied.ToArray());
        flag.applied.Clear();
        root.SetFlag(4);
        Assert.AreEqual(3, flag.applied.Count, "every call re-applies");

        root.ResetLists();
        Assert.AreEqual(0, root.indexSets.Length + root.flagSets.Length + root.boolSets.Length);
        part.resetLists = false;
        part.ResetLists();
        Assert.AreEqual(1, part.indexSets.Length);

        // A destroyed part applies nothing but still passes the value on.
        Object.DestroyImmediate(part.gameObject);
        index.applied.Clear();
        root.SetIndex(3);
        Assert.AreEqual(new[] {"leaf 3"}, index.applied.ToArray(), "the root's lists were reset and the part is gone");
    }

    [Test]
    public void TrailColorSetRecoloursEveryKeyAndKeepsTimesAndAlphas()
    {
        GameHost.Start();
        var trail = new GameObject("trail").AddComponent<TrailRenderer>();
        var gradient = new Gradient();
        gradient.SetKeys(new[] {new GradientColorKey(new Color(1f, 0f, 0f, 1f), 0f), new GradientColorKey(new Color(0f, 1f, 0f, 1f), 0.4f), new GradientColorKey(new Color(0f, 0f, 1f, 1f), 1f)},
            new[] {new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0.25f, 1f)});
        trail.colorGradient = gradient;
        var swatch = ScriptableObject.CreateInstance<ColorSwatch>();
        swatch.color = new Color(0.5f, 0.25f, 0.75f, 0.1f);
        var set = ScriptableObject.CreateInstance<TrailColorSet>();
        set.variant1 = swatch;
        set.Apply(trail.gameObject, 1);

        Gradient shown = trail.colorGradient;
        GradientColorKey[] keys = shown.colorKeys;
        Assert.AreEqual(3, keys.Length);
        float[] times = {0f, 0.4f, 1f};
        for (int i = 0; i < keys.Length; i++)
        {
            Assert.AreEqual(0.5f, keys[i].color.r);
            Assert.AreEqual(0.25f, keys[i].color.g);
            Assert.AreEqual(0.75f, keys[i].color.b);
            Assert.IsTrue(Math.Abs(times[i] - keys[i].time) < 1e-4f, "key time " + keys[i].time);
        }
        GradientAlphaKey[] alphas = shown.alphaKeys;
        Assert.AreEqual(2, alphas.Length);
        Assert.AreEqual(1f, alphas[0].alpha);
        Assert.AreEqual(0.25f, alphas[1].alpha);
        set.Apply(trail.gameObject, 1);
        Assert.IsTrue(trail.colorGradient.Equals(shown), "applying again changes nothing");
        Assert.Throws<NullReferenceException>(() => set.Apply(trail.gameObject, 0), "an empty swatch raises");
    }

    [Test]
    public void VariantTargetShowsTheSpriteAndControllerOfItsFlag()
    {
        GameHost.Start();
        var holder = new GameObject("target");
        holder.SetActive(false);
        SpriteRenderer renderer = holder.AddComponent<SpriteRenderer>();
        Animator animator = holder.AddComponent<Animator>();
        VariantTarget target = holder.AddComponent<VariantTarget>();
        var sprites = ScriptableObject.CreateInstance<SpriteFlagSet>();
        var controllers = ScriptableObject.CreateInstance<AnimatorFlagSet>();
        Sprite[] spriteValues = {NewSprite("s1"), NewSprite("s2"), NewSprite("s4"), NewSprite("s8")};
        RuntimeAnimatorController[] controllerValues = {NewController("c1"), NewController("c2"), NewController("c4"), NewController("c8")};
        sprites.forFlag1 = spriteValues[0];
        sprites.forFlag2 = spriteValues[1];
        sprites.forFlag4 = spriteValues[2];
        sprites.forFlag8 = spriteValues[3];
        controllers.forFlag1 = controllerValues[0];
        controllers.forFlag2 = controllerValues[1];
        controllers.forFlag4 = controllerValues[2];
        controllers.forFlag8 = controllerValues[3];
        target.spriteSet = sprites;
        target.controllerSet = controllers;
        holder.SetActive(true);

        target.SetVariant(4);
        Assert.AreSame(spriteValues[2], renderer.sprite, "the third sprite");
        Assert.IsTrue(Shows(animator, controllerValues[2]), "the third controller");

        // Through a flag set of the selector, and a choice of sets re-applied at once.
        var selector = holder.AddComponent<VariantSelector>();
        selector.flagSets = new FlagVariantSetBase[] {ScriptableObject.CreateInstance<VariantTargetSet>()};
        selector.SetFlag(8);
        Assert.AreSame(spriteValues[3], renderer.sprite);
        var reversed = ScriptableObject.CreateInstance<SpriteFlagSet>();
        reversed.forFlag8 = spriteValues[0];
        var choice = ScriptableObject.CreateInstance<SpriteFlagSetChoice>();
        choice.variant1 = reversed;
        choice.Apply(holder, 1);
        Assert.AreSame(spriteValues[0], renderer.sprite, "the new set shown at once for the current flag");
        var controllerChoice = ScriptableObject.CreateInstance<ControllerFlagSetChoice>();
        controllerChoice.variant0 = controllers;
        controllerChoice.Apply(holder, 0);
        Assert.IsTrue(Shows(animator, controllerValues[3]));

        target.SetVariant(3);
        Assert.IsNull(renderer.sprite, "flag 3 shows nothing");
        Assert.IsTrue(Shows(animator, null));
    }

    [Test]
    public void ConcreteSetsWriteTheirProperty()
    {
        GameHost.Start();
        var holder = new GameObject("thing");
        holder.SetActive(false);
        SpriteRenderer renderer = holder.AddComponent<SpriteRenderer>();
        Animator animator = holder.AddComponent<Animator>();
        ParticleSystem particles = holder.AddComponent<ParticleSystem>();
        FixedSoundCue cue = holder.AddComponent<FixedSoundCue>();
        holder.SetActive(true);

        var spriteSet = ScriptableObject.CreateInstance<SpriteSet>();
        spriteSet.variant3 = NewSprite("three");
        spriteSet.Apply(holder, 3);
        Assert.AreSame(spriteSet.variant3, renderer.sprite);
        spriteSet.Apply(holder, 9);
        Assert.IsNull(renderer.sprite, "an index outside the set clears the sprite");

        var onOff = ScriptableObject.CreateInstance<SpriteSwitchSet>();
        onOff.whenTrue = NewSprite("on");
        onOff.whenFalse = NewSprite("off");
        onOff.Apply(holder, false);
        Assert.AreSame(onOff.whenFalse, renderer.sprite);

        var controllerSet = ScriptableObject.CreateInstance<AnimatorControllerSet>();
        controllerSet.variant1 = NewController("one");
        controllerSet.Apply(holder, 1);
        Assert.IsTrue(Shows(animator, controllerSet.variant1));
        var controllerSwitch = ScriptableObject.CreateInstance<AnimatorSwitchSet>();
        controllerSwitch.whenTrue = NewController("on");
        controllerSwitch.Apply(holder, true);
        Assert.IsTrue(Shows(animator, controllerSwitch.whenTrue));

        var colours = ScriptableObject.CreateInstance<ParticleColorSet>();
        colours.variant2 = ScriptableObject.CreateInstance<ColorSwatch>();
        colours.variant2.color = new Color(0.1f, 0.2f, 0.3f, 0.4f);
        colours.Apply(holder, 2);
        Assert.AreEqual(new Color(0.1f, 0.2f, 0.3f, 0.4f), particles.main.startColor.color);

        var positions = ScriptableObject.CreateInstance<PositionFlagSet>();
        positions.forFlag2 = new Vector3(1f, 2f, 3f);
        positions.Apply(holder, 2);
        Assert.AreEqual(new Vector3(1f, 2f, 3f), holder.transform.localPosition);
        positions.Apply(holder, 3);
        Assert.AreEqual(Vector3.zero, holder.transform.localPosition);

        var sounds = ScriptableObject.CreateInstance<ReferenceSet>();
        sounds.variant0 = ScriptableObject.CreateInstance<SoundClip>();
        sounds.Apply(holder, 0);
        Assert.AreSame(sounds.variant0, cue.sound);

        var bare = new GameObject("bare");
        Assert.Throws<NullReferenceException>(() => spriteSet.Apply(bare, 3), "a target without the component raises");
    }

    static FixedSoundCue NewCue(string name)
    {
        return new GameObject(name).AddComponent<FixedSoundCue>();
    }

    // A catcher with a hit cue and another cue in its switch slot, so that a cleared slot shows.
    static VariantCatcher NewCatcher(out SoundCue hit, out SoundCue before)
    {
        GameHost.Start();
        VariantCatcher catcher = new GameObject("catcher").AddComponent<VariantCatcher>();
        hit = NewCue("hit");
        before = NewCue("before");
        catcher.hitCue = hit;
        catcher.switchCue = before;
        return catcher;
    }

    [TestCase(-1, -1)]
    [TestCase(0, 0)]
    [TestCase(1, 1)]
    [TestCase(2, 2)]
    [TestCase(3, 3)]
    [TestCase(4, -1)]
    public void SoundCueSetWritesTheCatchersSwitchCue(int index, int expected)
    {
        SoundCue hit, before;
        VariantCatcher catcher = NewCatcher(out hit, out before);
        var set = ScriptableObject.CreateInstance<SoundCueSet>();
        SoundCue[] cues = {NewCue("c0"), NewCue("c1"), NewCue("c2"), NewCue("c3")};
        set.variant0 = cues[0];
        set.variant1 = cues[1];
        set.variant2 = cues[2];
        set.variant3 = cues[3];

        set.Apply(catcher.gameObject, index);
        Assert.AreSame(expected < 0 ? null : cues[expected], catcher.switchCue, "switch cue for " + index);
        Assert.AreSame(hit, catcher.hitCue, "the hit cue stays");
        set.Apply(catcher.gameObject, index);
        Assert.AreSame(expected < 0 ? null : cues[expected], catcher.switchCue, "applying again changes nothing");
    }

    [TestCase(true, "on")]
    [TestCase(false, "off")]
    public void SoundCueSwitchSetWritesTheCatchersSwitchCueThroughTheSelector(bool on, string expected)
    {
        SoundCue hit, before;
        VariantCatcher catcher = NewCatcher(out hit, out before);
        var set = ScriptableObject.CreateInstance<SoundCueSwitchSet>();
        set.whenTrue = NewCue("on");
        set.whenFalse = NewCue("off");
        var selector = catcher.gameObject.AddComponent<VariantSelector>();
        selector.boolSets = new BoolVariantSetBase[] {set};

        selector.SetBool(on);
        Assert.AreEqual(expected, catcher.switchCue.name);
        Assert.AreSame(hit, catcher.hitCue, "the hit cue stays");
        selector.SetBool(!on);
        Assert.AreEqual(on ? "off" : "on", catcher.switchCue.name);
    }

    [Test]
    public void CueSetsOnATargetWithoutACatcherRaise()
    {
        GameHost.Start();
        var bare = new GameObject("bare");
        bare.AddComponent<FixedSoundCue>();
        var index = ScriptableObject.CreateInstance<SoundCueSet>();
        index.variant0 = NewCue("c0");
        var onOff = ScriptableObject.CreateInstance<SoundCueSwitchSet>();
        onOff.whenTrue = NewCue("on");
        Assert.Throws<NullReferenceException>(() => index.Apply(bare, 0));
        Assert.Throws<NullReferenceException>(() => onOff.Apply(bare, true));
    }
}
