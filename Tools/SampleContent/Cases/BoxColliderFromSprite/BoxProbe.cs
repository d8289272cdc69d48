using KestuEngine;

// Adds a box collider to its sprite's object, then asks which points the collider holds.
public class BoxProbe : MonoBehaviour
{
    int frames;

    void Start()
    {
        BoxCollider2D collider = gameObject.AddComponent<BoxCollider2D>();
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
        Probe("Inside", 1.8f, 0.3f);
        Probe("Inside", -0.6f, -0.4f);
        Probe("Inside", 0.0f, 0.0f);
        Probe("Outside", 2.4f, 0.0f);
        Probe("Outside", -0.9f, 0.0f);
        Probe("Outside", 0.5f, 0.6f);
    }
}
