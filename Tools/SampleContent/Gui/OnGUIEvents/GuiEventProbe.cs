using KestuEngine;

// Prints every OnGUI call with the frame, the event's type and its pointer position, and the
// touches scripts read in the same frame.
public class GuiEventProbe : MonoBehaviour
{
    static string Text(Vector2 p)
    {
        return "(" + p.x.ToString("F1") + ", " + p.y.ToString("F1") + ")";
    }

    void Update()
    {
        for (int i = 0; i < Input.touchCount; ++i)
        {
            Touch touch = Input.GetTouch(i);
            Debug.Log("frame " + Time.frameCount + " touch " + (int)touch.phase + " " + Text(touch.position));
        }
    }

    void OnGUI()
    {
        Event e = Event.current;
        if (e.type == EventType.Layout || e.type == EventType.Repaint)
            Debug.Log("frame " + Time.frameCount + " OnGUI " + e.type);
        else
            Debug.Log("frame " + Time.frameCount + " OnGUI " + e.type + " " + Text(e.mousePosition));
    }
}
