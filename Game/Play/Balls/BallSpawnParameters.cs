using KestuEngine;

// Where a pooled ball appears and with which variant; balls have no parent.
public struct BallSpawnParameters : IPoolParameters
{
    public Vector2 position;
    public int variant;

    public Vector2 Position { get { return position; } }
    public int Variant { get { return variant; } }
    public Transform Parent { get { return null; } }
}
