using KestuEngine;

// What a pool needs to place a new or reused item.
public interface IPoolParameters
{
    Vector2 Position { get; }
    // May be none.
    Transform Parent { get; }
}
