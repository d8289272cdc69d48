using System.Globalization;
using KestuEngine;
using KestuEngine.SceneManagement;

// Schedules the home loop on the first bar of the audio clock (DSP sample 96000) and traces each
// touch that begins (in pixels, y up) and each R key press, as the game's probe traces its events.
// The L key asks for a scene the build does not have, as a misspelt name does.
public class ChainProbe : MonoBehaviour
{
    public AudioClip home;
    public AudioSource speaker;

    void Start()
    {
        speaker.clip = home;
        speaker.PlayScheduled(2.0);
        Trace("Scheduled", home.name);
    }

    void Update()
    {
        for (int i = 0; i < Input.touchCount; i++)
        {
            Touch touch = Input.GetTouch(i);
            if (touch.phase == 0) // began
                Trace("Touch", touch.position.x.ToString("R", CultureInfo.InvariantCulture) + " " + touch.position.y.ToString("R", CultureInfo.InvariantCulture));
        }
        if (Input.GetKeyDown((KeyCode)114))
            Trace("Key", "R");
        if (Input.GetKeyDown((KeyCode)108))
            SceneManager.LoadScene("Secnd");
    }

    static void Trace(string name, string arguments)
    {
        long sample = (long)(AudioSettings.dspTime * AudioSettings.outputSampleRate);
        Debug.Log("TRACE " + sample.ToString(CultureInfo.InvariantCulture) + " " + Time.time.ToString("R", CultureInfo.InvariantCulture) + " " + name + " " + arguments);
    }
}
