using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Text;
using FPSCounterKit;
using KestuEngine;

// Logs, in Repaint, the rectangles the debug settings screen's controls were given by the
// layout (each control's GetRect answer, in the order the screen asked for them, in the area's
// own coordinates), on the frames it is told to, and every frame the screen's tab and the
// counter kit's forced frame rate.
public class DebugMenuProbe : MonoBehaviour
{
    public DebugSettingsMenu menu;
    public int[] rectFrames = {1, 4};

    const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static;

    void OnGUI()
    {
        if (Event.current.type != EventType.Repaint || menu == null)
            return;
        int frame = Time.frameCount;
        FPSCounter kit = FPSCounter.Instance;
        Debug.Log("frame " + frame + " tab " + menu.selectedTab + " forced frame rate " + (kit != null ? kit.ForcedFrameRate.ToString() : "none"));
        if (Array.IndexOf(rectFrames, frame) < 0)
            return;
        object records = MenuRecords();
        if (records == null)
        {
            Debug.LogError("The screen has no layout records");
            return;
        }
        var leaves = new List<string>();
        IEnumerable areas = (IEnumerable)Field(Field(records, "floatingGroups"), "entries");
        foreach (object area in areas)
        {
            Debug.Log("frame " + frame + " area " + Text((Rect)Field(area, "rect")));
            Collect(area, leaves);
        }
        for (int i = 0; i < leaves.Count; ++i)
            Debug.Log("frame " + frame + " control " + i + " " + leaves[i]);
    }

    static object Field(object owner, string name)
    {
        return owner.GetType().GetField(name, kAll).GetValue(owner);
    }

    // The screen's own layout records: the layout keeps one set per behaviour, by instance ID.
    object MenuRecords()
    {
        var stored = (IDictionary)typeof(GUILayoutUtility).GetField("s_StoredLayouts", kAll).GetValue(null);
        MethodInfo find = typeof(KestuEngine.Object).GetMethod("FindObjectFromInstanceID", kAll);
        foreach (DictionaryEntry entry in stored)
        {
            if (ReferenceEquals(find.Invoke(null, new object[] {entry.Key}), menu))
                return entry.Value;
        }
        return null;
    }

    // Controls are the leaves with a style of their own (spaces have none).
    static void Collect(object entry, List<string> leaves)
    {
        var children = entry.GetType().GetField("entries", kAll);
        if (children != null)
        {
            foreach (object child in (IEnumerable)children.GetValue(entry))
                Collect(child, leaves);
            return;
        }
        var style = (GUIStyle)entry.GetType().GetProperty("style", kAll).GetValue(entry, null);
        if (!string.IsNullOrEmpty(style.name))
            leaves.Add(style.name + " " + Text((Rect)Field(entry, "rect")));
    }

    static string Text(Rect r)
    {
        return string.Format("({0}, {1}, {2}, {3})", r.x, r.y, r.width, r.height);
    }
}
