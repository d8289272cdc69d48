using KestuEngine;
using KestuEngine.UI;

// A text log shown on screen in a canvas label.
public class ScreenLog : MonoBehaviour
{
    public const string Separator = "\n";

    public static ScreenLog Instance { get; private set; }

    Text text;

    void Awake()
    {
        Instance = this;
        text = GetComponent<Text>();
    }

    void OnDestroy()
    {
        if (Instance == this)
            Instance = null;
    }

    public void Append(string message)
    {
        text.text = text.text + message + Separator;
    }

    public void Clear()
    {
        text.text = "";
    }
}
