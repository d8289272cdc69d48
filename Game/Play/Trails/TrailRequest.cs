using KestuEngine;

// A trail to hang under a moving object, flashed with a variant.
public struct TrailRequest : IPoolParameters
{
    public Transform parent;
    public int variant;

    public Vector2 Position
    {
        get
        {
            Vector3 p = parent.position;
            return new Vector2(p.x, p.y);
        }
    }

    public Transform Parent { get { return parent; } }
}
