using KestuEngine;

// A button, a toggle that is on and a horizontal slider at 0.5, laid out in an area in the
// default skin, their rectangles printed on the first repaint.
public class DefaultSkinProbe : MonoBehaviour
{
    bool m_Shown;

    static string Text(Rect r)
    {
        return "(" + r.x.ToString("F4") + ", " + r.y.ToString("F4") + ", " + r.width.ToString("F4") + ", " + r.height.ToString("F4") + ")";
    }

    void OnGUI()
    {
        GUISkin skin = GUI.skin;
        GUILayout.BeginArea(new Rect(10, 10, 140, 100));
        GUIContent ok = new GUIContent("OK");
        Rect button = GUILayoutUtility.GetRect(ok, skin.button);
        GUI.Button(button, ok, skin.button);
        GUIContent on = new GUIContent("On");
        Rect toggle = GUILayoutUtility.GetRect(on, skin.toggle);
        GUI.Toggle(toggle, true, on, skin.toggle);
        Rect slider = GUILayoutUtility.GetRect(new GUIContent("sample"), skin.horizontalSlider);
        GUI.HorizontalSlider(slider, 0.5f, 0f, 1f, skin.horizontalSlider, skin.horizontalSliderThumb);
        GUILayout.EndArea();
        if (Event.current.type == EventType.Repaint && !m_Shown)
        {
            m_Shown = true;
            Debug.Log("rect button " + Text(button) + ", toggle " + Text(toggle) + ", slider " + Text(slider));
        }
    }
}
