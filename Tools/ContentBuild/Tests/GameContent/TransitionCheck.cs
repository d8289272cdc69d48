using System.Collections;
using System.Globalization;
using KestuEngine;
using KestuEngine.Audio;

// Drives the level transition of the game's persistent scene through the build list on
// unscaled time and prints what it did: the states and how long each lasted, the targets and
// the label, the game mixer's three parameters at slide progress 0, 0.5 and 1 and at the end,
// and the arrows. Home -> Level1 -> (twice Next) Level3 -> (Previous, game paused) Level2 ->
// (the level's end trigger) Bonus1 -> Level3 -> (no level after it) Home -> Level1 -> Level2 ->
// (home without recording) Home -> (the saved level) Level2.
public class TransitionCheck : MonoBehaviour
{
    LevelTransition transition;
    AudioMixer mixer;
    GameObject previousArrow;
    GameObject nextArrow;
    int lastState = -1;
    float stateSince;
    int stateFrames;
    System.Action pending;
    float slideStart = -1f;
    bool halfSaid;

    [RuntimeInitializeOnLoadMethod]
    static void Create()
    {
        GameObject check = new GameObject("TransitionCheck");
        DontDestroyOnLoad(check);
        check.AddComponent<TransitionCheck>();
    }

    static string Dec(float value, string format)
    {
        return value.ToString(format, CultureInfo.InvariantCulture);
    }

    static void Say(string text)
    {
        Debug.Log("Transition: " + text);
    }

    string Mixer()
    {
        float a, b, c;
        mixer.GetFloat("MusicVolume", out a);
        mixer.GetFloat("SfxVolume", out b);
        mixer.GetFloat("BonusVolume", out c);
        return "MusicVolume " + Dec(a, "0.00") + ", SfxVolume " + Dec(b, "0.00") + ", BonusVolume " + Dec(c, "0.00");
    }

    GameObject Child(string name)
    {
        var child = new GameObject(name);
        child.transform.SetParent(transform, false);
        return child;
    }

    IEnumerator Start()
    {
        while (transition == null)
        {
            transition = FindObjectOfType<LevelTransition>();
            yield return null;
        }
        mixer = transition.mixer;
        // The menu resumes the game on every level entry; this check drives the transition alone.
        MenuController menu = FindObjectOfType<MenuController>();
        if (menu != null)
            menu.enabled = false;
        GameObject label = Child("Label");
        transition.label = label;
        transition.labelText = label.AddComponent<TextMesh>();
        previousArrow = Child("PreviousArrow");
        nextArrow = Child("NextArrow");
        transition.previousArrow = previousArrow;
        transition.nextArrow = nextArrow;
        yield return Idle();
        Say("idle in " + Active() + " at x " + Dec(transition.transform.position.x, "0.00") + ", " + Mixer());

        yield return Request(() => transition.Next(true));
        Say("Next from Home targets " + Target() + ", label level " + transition.TargetLevel);
        yield return Idle();
        Finished();

        yield return Request(() => transition.Next(true));
        yield return UnscaledSeconds(0.5f);
        yield return Do(() => transition.Next(true));
        Say("Next again during the slide out targets " + Target() + ", label level " + transition.TargetLevel);
        yield return Idle();
        Finished();

        Time.timeScale = 0f;
        yield return Request(() => transition.Previous(true));
        Say("Previous from Level3 with the game paused targets " + Target());
        while (transition.State != 3)
            yield return null;
        int target = transition.TargetBuildIndex;
        transition.Next(true);
        transition.Previous(false);
        Say("requests while loading: state " + transition.State + ", target " + Target() + (target == transition.TargetBuildIndex ? " (unchanged)" : " (changed)"));
        yield return Idle();
        Say("paused all along: frame time " + Dec(Time.deltaTime, "0.000"));
        Finished();
        Time.timeScale = 1f;

        var end = Child("Figure").AddComponent<LevelEndTrigger>();
        end.transition = transition;
        yield return null;
        yield return Request(() => end.Fire());
        Say("the level end moves on to " + Target() + "; trigger enabled " + end.enabled);
        end.Fire();
        yield return Idle();
        Finished();
        Say("the trigger re-armed by the new level number: " + end.enabled);

        yield return Request(() => transition.Next(true));
        Say("Next from Bonus1 targets " + Target());
        yield return Idle();
        Finished();

        yield return Request(() => transition.Next(true));
        Say("Next after the last level targets " + Target());
        yield return Idle();
        Finished();
        yield return Request(() => transition.Next(true));
        Say("Next from Home with Home saved targets " + Target());
        yield return Idle();
        Finished();
        yield return Request(() => transition.Next(true));
        yield return Idle();
        yield return Request(() => transition.GoHome());
        Say("going home from Level2 without recording it: state " + transition.State);
        yield return Idle();
        Finished();
        yield return Request(() => transition.Next(true));
        Say("Next from Home with Level2 saved targets " + Target());
        yield return Idle();
        Finished();
        Say("done");
    }

    // Requests run in this check's Update, which comes before the transition's (execution order),
    // so the transition's own update of that frame is at slide progress 0.
    IEnumerator Do(System.Action action)
    {
        pending = action;
        yield return null;
    }

    IEnumerator Request(System.Action action)
    {
        yield return Do(() =>
        {
            action();
            slideStart = Time.unscaledTime;
            halfSaid = false;
        });
    }

    void Update()
    {
        System.Action action = pending;
        pending = null;
        if (action != null)
            action();
    }

    static string Active()
    {
        return KestuEngine.SceneManagement.SceneManager.GetActiveScene().name;
    }

    string Target()
    {
        return transition.TargetBuildIndex + " (level " + transition.TargetLevel + ")";
    }

    void Finished()
    {
        Say("in " + Active() + ": " + Mixer() + "; previous arrow " + previousArrow.activeSelf + ", next arrow " + nextArrow.activeSelf +
            "; label shown " + transition.label.activeSelf + "; at x " + Dec(transition.transform.position.x, "0.00"));
    }

    IEnumerator Idle()
    {
        yield return null;
        while (transition.State != 0 || transition.IsBusy || LevelLoader.Instance == null || !LevelLoader.Instance.IsReady)
            yield return null;
    }

    IEnumerator UnscaledSeconds(float seconds)
    {
        float until = Time.unscaledTime + seconds;
        while (Time.unscaledTime < until - 1e-4f)
            yield return null;
    }

    // Each state change once it is seen, with how long the state before it lasted.
    void LateUpdate()
    {
        if (transition == null)
            return;
        int state = transition.State;
        stateFrames++;
        if (slideStart >= 0f && state == 1)
        {
            float progress = Time.unscaledTime - slideStart;
            if (progress == 0f)
                Say("slide 0.0: " + Mixer() + "; x " + Dec(transition.transform.position.x, "0.00"));
            else if (!halfSaid && progress >= 0.5f - 1e-4f)
            {
                halfSaid = true;
                Say("slide " + Dec(progress, "0.00") + ": " + Mixer() + "; x " + Dec(transition.transform.position.x, "0.00"));
            }
        }
        if (state == lastState)
            return;
        float now = Time.unscaledTime;
        string lasted = lastState < 0 ? "" : " after " + Dec(now - stateSince, "0.0") + " s (" + stateFrames + " frames) of state " + lastState;
        Say("state " + state + lasted);
        if (lastState == 1 && state != 1 && slideStart >= 0f)
            Say("slide " + Dec(now - slideStart, "0.00") + ": " + Mixer());
        lastState = state;
        stateSince = now;
        stateFrames = 0;
    }
}
