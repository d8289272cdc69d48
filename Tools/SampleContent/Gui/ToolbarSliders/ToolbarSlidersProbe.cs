using System;
using System.Reflection;
using KestuEngine;

// A toolbar, two sliders and a scroll bar drawn by OnGUI at fixed rectangles, every style a
// texture of one colour: the toolbar's buttons overlap (margins of -10) so that the one drawn
// last shows where they meet.
public class ToolbarSlidersProbe : MonoBehaviour
{
    GUIStyle segment;
    GUIStyle track;
    GUIStyle thumb;
    GUISkin skin;

    static Texture2D Solid(Color colour)
    {
        Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(x, y, colour);
        texture.Apply(false, false);
        return texture;
    }

    // The style's on-normal state, which scripts do not reach otherwise.
    static GUIStyleState OnNormal(GUIStyle style)
    {
        MethodInfo statePtr = typeof(GUIStyle).GetMethod("GetStyleStatePtr", BindingFlags.Instance | BindingFlags.NonPublic);
        MethodInfo produce = typeof(GUIStyleState).GetMethod("ProduceGUIStyleStateFromDeserialization", BindingFlags.Static | BindingFlags.NonPublic);
        IntPtr record = (IntPtr)statePtr.Invoke(style, new object[] {4});
        return (GUIStyleState)produce.Invoke(null, new object[] {style, record});
    }

    void Start()
    {
        Texture2D red = Solid(new Color(0.8f, 0.2f, 0.2f, 1f));
        Texture2D green = Solid(new Color(0.2f, 0.8f, 0.2f, 1f));
        Texture2D blue = Solid(new Color(0.2f, 0.2f, 0.8f, 1f));
        Texture2D white = Solid(new Color(1f, 1f, 1f, 1f));
        Texture2D yellow = Solid(new Color(0.8f, 0.8f, 0.2f, 1f));
        segment = new GUIStyle();
        segment.normal.background = red;
        OnNormal(segment).background = green;
        segment.margin = new RectOffset(-10, -10, 0, 0);
        track = new GUIStyle();
        track.normal.background = blue;
        thumb = new GUIStyle();
        thumb.normal.background = white;
        thumb.fixedWidth = 10;

        skin = ScriptableObject.CreateInstance<GUISkin>();
        skin.horizontalScrollbar.normal.background = blue;
        GUIStyle barThumb = skin.FindStyle("horizontalScrollbarThumb");
        barThumb.normal.background = white;
        barThumb.padding.left = barThumb.padding.right = 1;
        foreach (string button in new[] {"horizontalScrollbarLeftButton", "horizontalScrollbarRightButton"})
        {
            GUIStyle style = skin.FindStyle(button);
            style.normal.background = yellow;
            style.fixedWidth = 8;
        }
    }

    void OnGUI()
    {
        GUI.skin = skin;
        GUIContent[] contents = {new GUIContent(""), new GUIContent(""), new GUIContent("")};
        GUI.Toolbar(new Rect(10, 10, 100, 20), 1, contents, segment, GUI.ToolbarButtonSize.Fixed);
        GUI.HorizontalSlider(new Rect(10, 40, 100, 12), 45, 0, 90, track, thumb);
        GUI.HorizontalSlider(new Rect(10, 56, 100, 8), 5, 5, 5, track, thumb);
        GUI.HorizontalScrollbar(new Rect(10, 70, 108, 12), 40, 20, 0, 100, skin.horizontalScrollbar);
    }
}
