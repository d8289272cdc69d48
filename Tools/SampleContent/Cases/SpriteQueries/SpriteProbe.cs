using KestuEngine;

// Prints what scripts read of two built sprites: a full-rectangle one and a packed one whose
// transparent margins were trimmed away.
public class SpriteProbe : MonoBehaviour
{
    public Sprite full;
    public Sprite packed;

    static string F(float value)
    {
        return value.ToString("R");
    }

    static string V(Vector3 v)
    {
        return "(" + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + ")";
    }

    static string V(Vector4 v)
    {
        return F(v.x) + " " + F(v.y) + " " + F(v.z) + " " + F(v.w);
    }

    void Start()
    {
        Debug.Log("bounds " + V(full.bounds.center) + " " + V(full.bounds.extents));
        Debug.Log("full texture " + full.texture.width + " " + full.texture.height + " pixels per unit " + F(full.pixelsPerUnit));
        Vector2[] uv = full.uv;
        Debug.Log("uv0 " + F(uv[0].x) + " " + F(uv[0].y) + " uv3 " + F(uv[3].x) + " " + F(uv[3].y));
        Debug.Log("outer " + V(SpriteDataUtility.GetOuterUV(packed)));
        Debug.Log("padding " + V(SpriteDataUtility.GetPadding(packed)));
        Debug.Log("packed " + packed.packed + " mode " + packed.packingMode + " pivot " + F(packed.pivot.x) + " " + F(packed.pivot.y));
        Debug.Log("vertices " + packed.vertices.Length + " triangles " + packed.triangles.Length);
        Application.Quit();
    }
}
