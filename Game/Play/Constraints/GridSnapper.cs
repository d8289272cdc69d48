using System;
using KestuEngine;

// Keeps its object on one of the grid snaps, picked by table index.
public class GridSnapper : TransformChangeWatcher
{
    public int snapIndex = 3;

    public int SnapIndex { get { return snapIndex; } }

    public Func<Vector3, Vector3> SnapFunction
    {
        get { return p => GridSnaps.SnapByIndex(snapIndex, p); }
    }

    public override Vector3 Constrain(Vector3 position)
    {
        return GridSnaps.SnapByIndex(snapIndex, position);
    }
}
