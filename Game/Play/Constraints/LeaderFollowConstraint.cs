using KestuEngine;

// Takes its position from a leader: one axis from the leader's constraint applied to this
// object's own position, the other copied from the leader (or both copied).
public class LeaderFollowConstraint : TransformChangeWatcher
{
    public TransformChangeWatcher leader;
    public int axisMode;

    public override Vector3 Constrain(Vector3 p)
    {
        if (leader == null)
            return p;
        Vector3 l = leader.transform.position;
        switch (axisMode)
        {
            case 1:
                return new Vector3(leader.Constrain(p).x, l.y, p.z);
            case 2:
                return new Vector3(l.x, leader.Constrain(p).y, p.z);
            default:
                return new Vector3(l.x, l.y, p.z);
        }
    }
}
