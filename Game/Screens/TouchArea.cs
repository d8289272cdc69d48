using KestuEngine;
using KestuEngine.UI;

// An invisible graphic: no geometry, yet it catches every touch inside its rectangle.
public class TouchArea : Graphic
{
    protected override void OnPopulateMesh(VertexHelper vh)
    {
        vh.EmptyLists();
    }

    // The raycaster's own rectangle test alone decides.
    public override bool AcceptsRaycast(Vector2 sp, Camera eventCamera)
    {
        return true;
    }
}
