using System;
using System.Reflection;
using KestuEngine;

// Draws through a style from OnGUI on every repaint: a box of one colour with a full-block label
// in its padding, and the same box once more inside a clip rectangle that cuts it (pushed as a
// group pushes its rectangle); and the default skin the GUI starts with, its box drawn empty.
public class StyleDrawProbe : MonoBehaviour
{
    GUIStyle box;
    MethodInfo push;
    MethodInfo pop;
    bool skinShown;

    void Start()
    {
        Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(x, y, new Color(0.8f, 0.4f, 0.2f, 1f));
        texture.Apply(false, false);
        box = new GUIStyle();
        box.normal.background = texture;
        box.normal.textColor = new Color(1f, 1f, 0f, 1f);
        box.padding.left = 6;
        box.padding.top = 5;
        Type clip = typeof(GUIStyle).Assembly.GetType("KestuEngine.GUIClip");
        push = clip.GetMethod("Push", BindingFlags.Static | BindingFlags.NonPublic);
        pop = clip.GetMethod("Pop", BindingFlags.Static | BindingFlags.NonPublic);
    }

    void OnGUI()
    {
        if (Event.current.type != EventType.Repaint)
            return;
        if (!skinShown)
        {
            skinShown = true;
            GUISkin skin = GUI.skin;
            Debug.Log("default skin " + skin.name + ": box " + skin.box.name + " padding " + skin.box.padding + ", BUTTON finds the button "
                + (skin.FindStyle("BUTTON") == skin.button));
        }
        box.Draw(new Rect(10, 10, 100, 40), new GUIContent("\u2588"), false, false, false, false);
        GUI.skin.box.Draw(new Rect(10, 84, 100, 40), new GUIContent("Ab"), false, false, false, false);
        push.Invoke(null, new object[] {new Rect(20, 60, 30, 20), Vector2.zero, Vector2.zero, false});
        box.Draw(new Rect(-10, 0, 100, 40), GUIContent.none, false, false, false, false);
        pop.Invoke(null, null);
    }
}
