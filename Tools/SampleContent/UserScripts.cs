using System;
using System.Collections;
using KestuEngine;
using KestuEngine.SceneManagement;
using KestuEngine.UI;

// Behaviours a user would write, one per player case (Cases/*.case names the class it runs).

// Engine messages that carry an argument, and the reload that sends the level message.
public class MessageProbe : MonoBehaviour
{
    static int s_Loads;

    void Start()
    {
        if (++s_Loads == 1)
            SceneManager.LoadSceneAsync("Level0", LoadSceneMode.Single);
    }

    void OnApplicationPause(bool paused) { Debug.Log("OnApplicationPause(" + paused + ")"); }
    void OnApplicationFocus(bool focus) { Debug.Log("OnApplicationFocus(" + focus + ")"); }
    void OnLevelWasLoaded(int level) { Debug.Log("OnLevelWasLoaded(" + level + ")"); }
}

// The application's notifications, as a game's platform layer subscribes to them; one handler
// refuses the quit, which the system's termination overrides.
public class ApplicationProbe : MonoBehaviour
{
    void Awake()
    {
        Application.focusChanged += focus => Debug.Log("focusChanged(" + focus + ")");
        Application.lowMemory += () => Debug.Log("lowMemory");
        Application.wantsToQuit += () => { Debug.Log("wantsToQuit"); return false; };
        Application.applicationQuit += () => Debug.Log("applicationQuit");
    }

    void OnApplicationFocus(bool focus) { Debug.Log("OnApplicationFocus(" + focus + ")"); }
}

// NaN delays: Invoke takes NaN as 0 (with a warning), WaitForSeconds(NaN) waits for ever; every
// later timed call still comes due.
public class NaNDelays : MonoBehaviour
{
    IEnumerator Start()
    {
        Invoke("InvokedWithNaN", float.NaN);
        InvokeRepeating("RepeatedWithNaN", 0.05f, float.NaN);
        StartCoroutine(WaitForNaN());
        yield return new WaitForSeconds(0.1f);
        Debug.Log("NaN delays: waited after them");
        Invoke("InvokedLater", 0.1f);
        Destroy(this, 0.3f);
    }

    IEnumerator WaitForNaN()
    {
        yield return new WaitForSeconds(float.NaN);
        Debug.Log("NaN delays: resumed after the NaN wait");
    }

    void InvokedWithNaN() { Debug.Log("NaN delays: invoked with NaN"); }
    void RepeatedWithNaN() { Debug.Log("NaN delays: repeated with NaN"); }
    void InvokedLater() { Debug.Log("NaN delays: invoked later"); }
    void OnDestroy() { Debug.Log("NaN delays: destroyed later"); }
}

// The clock as a script sees it, through a scene reload: under virtual time every run prints the
// same lines.
public class FrameClock : MonoBehaviour
{
    static int s_Updates;
    static int s_Loads;

    void Start()
    {
        ++s_Loads;
        Debug.Log("Frame clock: load " + s_Loads + " started at frame " + Time.frameCount + ", time " + Time.time.ToString("R"));
    }

    void Update()
    {
        ++s_Updates;
        if (s_Updates <= 3 || s_Updates % 10 == 0)
            Debug.Log("Frame clock: update " + s_Updates + ", frame " + Time.frameCount + ", time " + Time.time.ToString("R") +
                ", delta " + Time.deltaTime.ToString("R") + ", real " + Time.realtimeSinceStartup.ToString("R"));
        if (s_Updates == 12)
            SceneManager.LoadSceneAsync("Level0", LoadSceneMode.Single);
    }
}

// Fields the script gained after its content was built: the data lacks them, and they keep their
// initialisers.
public class GrownFields : MonoBehaviour
{
    public int count = 7;
    public string label = "seven";
    [SerializeField] float m_Speed = 2.5f;
    public int[] numbers = new int[] { 1, 2 };

    void Start()
    {
        Debug.Log("Grown fields: " + count + " '" + label + "' " + m_Speed + " [" + string.Join(",", Array.ConvertAll(numbers, n => n.ToString())) + "]");
    }
}

// Rules of script calls: a failing internal awake, Instantiate of null, invocations named by
// null, a nested coroutine that fails at once.
public class CallRules : MonoBehaviour
{
    void __internalAwake() { throw new InvalidOperationException("Call rules: internal awake failed"); }
    void Awake() { Debug.Log("Call rules: Awake ran"); }

    void Start()
    {
        try
        {
            KestuEngine.Object.Instantiate(null);
        }
        catch (ArgumentException exception)
        {
            Debug.Log("Call rules: Instantiate(null) raised ArgumentException: " + exception.Message);
        }
        catch (Exception exception)
        {
            Debug.Log("Call rules: Instantiate(null) raised " + exception.GetType().Name);
        }
        Invoke("Pending", 10.0f);
        Debug.Log("Call rules: IsInvoking(null) " + IsInvoking(null));
        CancelInvoke(null);
        Debug.Log("Call rules: after CancelInvoke(null) IsInvoking(\"Pending\") " + IsInvoking("Pending"));
        StartCoroutine(Outer());
    }

    IEnumerator Outer()
    {
        yield return Failing();
        Debug.Log("Call rules: the outer coroutine went on");
    }

    IEnumerator Failing()
    {
        throw new InvalidOperationException("Call rules: the nested coroutine failed");
#pragma warning disable 162
        yield return null;
#pragma warning restore 162
    }

    void Pending() {}
}

// A kind of UI event and a board that handles it.
public interface IScoreHandler : IEventSystemHandler
{
    void OnScore(EventArgsBase eventData);
}

public class ScoreBoard : MonoBehaviour, IScoreHandler
{
    public void OnScore(EventArgsBase eventData)
    {
        Debug.Log("ScoreBoard on " + name + " heard the score");
        eventData.Consume();
    }
}

// A UI event sent from a label without a handler goes up to the board it sits on; a board that
// is switched off hears nothing.
public class UIEventProbe : MonoBehaviour
{
    static void Score(IScoreHandler handler, EventArgsBase eventData)
    {
        handler.OnScore(eventData);
    }

    void Start()
    {
        var board = new GameObject("Board");
        ScoreBoard handler = board.AddComponent<ScoreBoard>();
        var label = new GameObject("Label");
        label.transform.SetParent(board.transform, false);
        var eventData = new EventArgsBase();
        GameObject handled = ExecuteEvents.ExecuteHierarchy<IScoreHandler>(label, eventData, Score);
        Debug.Log("UI event handled by " + handled.name + ", consumed " + eventData.IsConsumed());
        handler.enabled = false;
        Debug.Log("UI event handler when switched off: " + (ExecuteEvents.GetEventHandler<IScoreHandler>(label) == null ? "none" : "found"));
    }
}

// Keys and touches read by name: the up arrow's presses, how long it is held and the vertical
// axis while it is, and each touch's phase and pixel position.
public class KeysAndTouches : MonoBehaviour
{
    int heldFrames;

    void Update()
    {
        if (Input.GetKeyDown(KeyCode.UpArrow))
            Debug.Log("Up pressed at frame " + Time.frameCount + ", Vertical " + Input.GetAxisRaw("Vertical"));
        if (Input.GetKey(KeyCode.UpArrow))
            ++heldFrames;
        else if (heldFrames > 0)
        {
            Debug.Log("Up released at frame " + Time.frameCount + " after " + heldFrames + " frames, Vertical " + Input.GetAxisRaw("Vertical"));
            heldFrames = 0;
        }
        for (int i = 0; i < Input.touchCount; ++i)
        {
            Touch touch = Input.GetTouch(i);
            if (touch.phase == TouchPhase.Began || touch.phase == TouchPhase.Ended)
                Debug.Log("Touch " + touch.phase + " at " + touch.position + " in frame " + Time.frameCount);
        }
    }
}
