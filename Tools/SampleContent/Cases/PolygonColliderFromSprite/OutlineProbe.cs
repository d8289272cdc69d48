using KestuEngine;

// Adds a polygon collider to its sprite's object, then asks which points the collider holds.
public class OutlineProbe : MonoBehaviour
{
    int frames;

    void Start()
    {
        PolygonCollider2D collider = gameObject.AddComponent<PolygonCollider2D>();
        Debug.Log("Collider added: " + (collider != null));
    }

    void Probe(string what, float x, float y)
    {
        Vector2 point = (Vector2)transform.position + new Vector2(x, y);
        Collider2D hit = Physics2D.OverlapPoint(point, Physics2D.DefaultRaycastLayers);
        Debug.Log(what + " (" + x.ToString("F3") + ", " + y.ToString("F3") + "): " + (hit != null ? "hit " + hit.name : "miss"));
    }

    void Update()
    {
        if (++frames != 2)
            return;
        Probe("Solid", 0.3f, 0.3f);
        Probe("Solid", -0.4f, 0.0f);
        Probe("Solid", 0.0f, -0.125f);
        Probe("Hole", 0.0f, 0.0f);
        Probe("Hole", 0.06f, -0.06f);
        Probe("Outside", 0.7f, 0.0f);
        Probe("Outside", 0.0f, -0.55f);
    }
}
