using System.Collections.Generic;
using KestuEngine;

// Hands its canvas renderer a quad of twice the half size around its pivot, the default UI
// material, the white texture and the colour.
public class OverlayQuad : MonoBehaviour
{
    public Vector2 halfSize = new Vector2(50, 25);
    public Color color = new Color(0f, 0.5f, 1f, 1f);

    void Start()
    {
        float x = halfSize.x, y = halfSize.y;
        var mesh = new Mesh();
        mesh.SetVertices(new List<Vector3> {new Vector3(-x, -y, 0), new Vector3(-x, y, 0), new Vector3(x, y, 0), new Vector3(x, -y, 0)});
        mesh.SetUVs(0, new List<Vector2> {new Vector2(0, 0), new Vector2(0, 1), new Vector2(1, 1), new Vector2(1, 0)});
        mesh.SetTriangles(new List<int> {0, 1, 2, 2, 3, 0}, 0);
        CanvasRenderer renderer = GetComponent<CanvasRenderer>();
        renderer.SetMesh(mesh);
        renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), Texture2D.whiteTexture);
        renderer.SetColor(color);
        Debug.Log("Canvas quad set on " + name + ", material " + Canvas.GetDefaultCanvasMaterial().shader.name);
    }
}
