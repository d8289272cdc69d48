using KestuEngine;

// The scene's balls: launched on the pool's clock where they are spawned.
public class BallPool : PrefabPool<BallPool, Ball, BallSpawnParameters>
{
    public MusicClock clock;
    public Vector2 clearBoxSize = new Vector2(1f, 1f);
    public BallSpawnParameters spawnParameters;

    public Ball Spawn(int variant, Vector2 point)
    {
        spawnParameters.position = point;
        spawnParameters.variant = variant;
        return Get(spawnParameters);
    }

    protected override void ActivateItem(Ball ball, BallSpawnParameters parameters)
    {
        Vector2 position = parameters.Position;
        ball.transform.position = new Vector3(position.x, position.y, 0f);
        ball.Launch(clock, parameters.Variant);
    }

    // Balls inside the box around the centre despawn at their next fixed step.
    public void ExpireBallsInBox(Vector2 centre)
    {
        int mask = 1 << (GameConstants.Layers[1] & 31);
        Collider2D[] found = Physics2D.OverlapBoxAll(centre, clearBoxSize, 0f, mask);
        for (int i = 0; i < found.Length; i++)
        {
            Ball ball = found[i].GetComponent<Ball>();
            if (ball != null)
                ball.Expire();
        }
    }
}
