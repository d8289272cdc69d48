using KestuEngine;

// Two overlapping windows and a scroll view declared from OnGUI every frame: each window's
// background is one colour, and the scroll view shows a box of its content offset by a fixed scroll position. The window
// functions note the input they receive.
public class WindowProbe : MonoBehaviour
{
    GUIStyle m_First;
    GUIStyle m_Second;
    GUIStyle m_Content;

    static Texture2D Solid(Color colour)
    {
        Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(x, y, colour);
        texture.Apply(false, false);
        return texture;
    }

    void Start()
    {
        m_First = new GUIStyle();
        m_First.normal.background = Solid(new Color(0.8f, 0.2f, 0.2f, 1f));
        m_Second = new GUIStyle();
        m_Second.normal.background = Solid(new Color(0.2f, 0.8f, 0.2f, 1f));
        m_Content = new GUIStyle();
        m_Content.normal.background = Solid(new Color(0.2f, 0.2f, 0.8f, 1f));
    }

    void Window(int id)
    {
        EventType type = Event.current.type;
        if (type == EventType.MouseDown || type == EventType.MouseUp)
            Debug.Log("frame " + Time.frameCount + " window " + id + " got " + type + " at " + Event.current.mousePosition);
    }

    void OnGUI()
    {
        GUI.Window(1, new Rect(10, 10, 60, 50), Window, GUIContent.none, m_First);
        GUI.Window(2, new Rect(40, 30, 60, 50), Window, GUIContent.none, m_Second);
        GUI.BeginScrollView(new Rect(10, 80, 50, 40), new Vector2(20, 30), new Rect(0, 0, 100, 100), false, false, GUIStyle.none, GUIStyle.none,
            GUIStyle.none);
        m_Content.Draw(new Rect(30, 40, 40, 40), false, false, false, false);
        GUI.EndScrollView();
    }
}
