using System;
using KestuEngine;

// The track of a sliding block: a sprite bridging the block's two end points, one unit longer
// than the distance between them, turned a quarter for a horizontal track.
public class SpriteSizeSync : MonoBehaviour
{
    public ParentedMover link;
    public float length;
    [NonSerialized] SpriteRenderer spriteRenderer;

    Action refresh;

    void LateUpdate()
    {
        Refresh();
    }

    public void RequestRefresh()
    {
        if (refresh == null)
            refresh = Refresh;
        ActionUtil.InvokeSafe(refresh);
    }

    public void Refresh()
    {
        if (link == null)
            return;
        if (link.anchors == null || link.anchors.Length != 2)
            link.FindAnchors();
        if (link.anchors.Length != 2 || link.anchors[0] == null || link.anchors[1] == null)
            return;
        Vector3 first = link.anchors[0].transform.position;
        Vector3 second = link.anchors[1].transform.position;
        Vector2 d = new Vector2(second.x - first.x, second.y - first.y);
        bool horizontal = link.Horizontal;
        Transform placed = transform;
        GameUtil.InvokeSafe(placed, () => {
            placed.position = first + new Vector3(d.x / 2f, d.y / 2f, 0f);
            placed.localRotation = horizontal ? Directions.ToRotation(Direction.Right) : Quaternion.identity;
        });
        SetLength(horizontal ? d.x : d.y);
    }

    public void SetLength(float v)
    {
        length = v;
        if (spriteRenderer == null)
            spriteRenderer = GetComponent<SpriteRenderer>();
        SpriteRenderer target = spriteRenderer;
        GameUtil.InvokeSafe(target, () => target.size = new Vector2(target.size.x, v + 1f));
    }
}
