using System;
using System.Collections;
using KestuEngine;
using KestuEngine.SceneManagement;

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
