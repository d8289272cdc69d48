using KestuEngine;

// The game's launcher, made from its prefab: fired while off it does nothing; switched on and fired
// once, it fires one ball of the scene's ball pool up and to the right, and its animator plays
// "ArrowPulse", whose scale curve moves the child "Arrow". Checked frame by frame after the animation has run: the
// arrow's scale follows the curve, the arrow counts as changed exactly in the frames where its
// sampled scale changed, and no other transform of the launcher counts as changed.
public class LauncherCheck : MonoBehaviour
{
    public GameObject launcherPrefab;
    public int fireFrame = 10;
    public int lastFrame = 50;

    BallLauncher launcher;
    Transform arrow;
    Transform[] parts;
    AnimationCurve pulse;
    int frame;
    float previous = 1f;
    float stateTime = -1f;
    int changedFrames, unchangedFrames, otherMarks, offCurve;

    void Start()
    {
        launcher = ((GameObject)Instantiate(launcherPrefab)).GetComponent<BallLauncher>();
        arrow = launcher.arrow.transform;
        parts = launcher.GetComponentsInChildren<Transform>(true);
        pulse = new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(0.1f, 1.25f), new Keyframe(0.2f, 1.25f), new Keyframe(0.3f, 1f));
    }

    void Update()
    {
        ++frame;
        if (frame == 5)
            launcher.Fire(Time.time);
        if (frame == 7)
            launcher.Toggle();
        if (frame == fireFrame)
        {
            launcher.Fire(Time.time);
            stateTime = 0f;
        }
        else if (stateTime >= 0f)
            stateTime += Time.deltaTime;
    }

    // After this frame's animation.
    void LateUpdate()
    {
        if (frame > 1)
            Check();
        foreach (Transform part in parts)
            part.hasChanged = false;
        previous = arrow.localScale.x;
        if (frame == lastFrame)
            Debug.Log("ArrowPulse over " + (lastFrame - 1) + " frames: the arrow changed in " + changedFrames + ", unchanged in " + unchangedFrames +
                      ", off the curve in " + offCurve + "; other transforms marked " + otherMarks + " times; launcher active " + launcher.IsActive);
        if (frame == lastFrame)
        {
            int live = 0;
            foreach (Ball ball in FindObjectsOfType<Ball>())
            {
                if (ball.enabled)
                {
                    ++live;
                    Debug.Log("Fired a ball of variant " + ball.Variant + " towards " + ball.DirectionX + ", " + ball.DirectionY + " from " + ball.origin.x.ToString("R") + ", " + ball.origin.y.ToString("R"));
                }
            }
            Debug.Log("Live balls: " + live);
        }
    }

    void Check()
    {
        Vector3 scale = arrow.localScale;
        float wanted = stateTime >= 0f && stateTime <= 0.3f ? pulse.Evaluate(stateTime) : 1f;
        if (System.Math.Abs(scale.x - wanted) > 1e-5f || scale.y != scale.x || scale.z != 1f)
        {
            ++offCurve;
            Debug.LogError("Frame " + frame + ": the arrow's scale is " + scale.x.ToString("R") + ", " + scale.y.ToString("R") + ", " +
                           scale.z.ToString("R") + ", the curve gives " + wanted.ToString("R") + " at " + stateTime.ToString("R"));
        }
        bool moved = scale.x != previous;
        if (arrow.hasChanged != moved)
            Debug.LogError("Frame " + frame + ": the arrow " + (moved ? "moved" : "kept its scale") + " but counts as " + (arrow.hasChanged ? "changed" : "unchanged"));
        if (moved)
            ++changedFrames;
        else
            ++unchangedFrames;
        foreach (Transform part in parts)
            if (part != arrow && part.hasChanged)
            {
                ++otherMarks;
                Debug.LogError("Frame " + frame + ": " + part.name + " counts as changed");
            }
    }
}
