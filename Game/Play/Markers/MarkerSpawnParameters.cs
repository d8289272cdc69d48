using KestuEngine;

// Where and in which colour a marker shows; extra is carried for the spawner and unused here.
public struct MarkerSpawnParameters : IPoolParameters
{
    public Vector2 position;
    public float red;
    public float green;
    public float blue;
    public float extra;

    public Vector2 Position { get { return position; } }
    public Transform Parent { get { return null; } }
}
