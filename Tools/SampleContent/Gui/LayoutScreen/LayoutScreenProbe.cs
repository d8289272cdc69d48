using KestuEngine;

// A settings screen laid out automatically in the default skin: an area with a title, then a
// row of two buttons 100 wide, a space of 10 and a toggle, and a 100 x 40 box in the skin's box
// style. Every rectangle it receives in a
// repaint is printed, and every click.
public class LayoutScreenProbe : MonoBehaviour
{
    bool m_Sound;

    static string Text(Rect r)
    {
        return "(" + r.x.ToString("F4") + ", " + r.y.ToString("F4") + ", " + r.width.ToString("F4") + ", " + r.height.ToString("F4") + ")";
    }

    static void Note(string what, Rect rect)
    {
        if (Event.current.type == EventType.Repaint)
            Debug.Log("frame " + Time.frameCount + " rect " + what + " " + Text(rect));
    }

    void OnGUI()
    {
        GUISkin skin = GUI.skin;
        GUILayout.BeginArea(new Rect(40, 150, Screen.width - 80, Screen.height - 80));
        GUIContent title = new GUIContent("Settings");
        Rect label = GUILayoutUtility.GetRect(title, skin.label);
        GUI.Label(label, title, skin.label);
        Note("label", label);
        GUILayout.BeginHorizontal();
        for (int i = 1; i <= 2; ++i)
        {
            GUIContent text = new GUIContent("Button " + i);
            Rect button = GUILayoutUtility.GetRect(text, skin.button, GUILayout.Width(100));
            if (GUI.Button(button, text, skin.button))
                Debug.Log("frame " + Time.frameCount + " clicked " + i);
            Note("button " + i, button);
        }
        GUILayout.Space(10);
        GUIContent sound = new GUIContent("Sound");
        Rect toggle = GUILayoutUtility.GetRect(sound, skin.toggle);
        m_Sound = GUI.Toggle(toggle, m_Sound, sound, skin.toggle);
        Note("toggle", toggle);
        GUILayout.EndHorizontal();
        Rect box = GUILayoutUtility.GetRect(100, 40, skin.box, GUILayout.Width(100));
        GUI.Box(box, GUIContent.none, skin.box);
        Note("box", box);
        GUILayout.EndArea();
    }
}
