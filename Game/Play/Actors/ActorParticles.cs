using System;
using KestuEngine;

// The burst an approaching ball throws off an actor's face: one burst particle at the face and
// sparks fanned around the face's outward angle.
[Serializable]
public struct ActorParticles
{
    public ParticleSystem burstSystem;
    public ParticleSystem sparkSystem;
    public int sparkCount;
    public Vector2 sparkAngleRange;
    public Vector2 sparkSpeedRange;
    [NonSerialized] public ParticleSystem.EmitParams emitParameters;
    [NonSerialized] public Vector3 sparkVelocity;

    public static ActorParticles Default()
    {
        var particles = new ActorParticles();
        particles.sparkCount = 7;
        particles.sparkAngleRange = new Vector2(-45f, 45f);
        particles.sparkSpeedRange = new Vector2(1f, 2f);
        return particles;
    }

    public Vector2 BurstOffset
    {
        get
        {
            Vector3 local = burstSystem.transform.localPosition;
            return new Vector2(local.x, local.y);
        }
    }

    public void Emit(int side, Vector3 position)
    {
        if (burstSystem == null || sparkSystem == null)
            return;
        Vector2 offset = BurstOffset;
        Vector3 burst = position + Directions.ToRotation((Direction)side) * new Vector3(offset.x, offset.y, 0f);
        emitParameters.position = burst;
        emitParameters.ResetVelocity();
        burstSystem.Emit(emitParameters, 1);

        // About the axis away from the viewer a positive angle turns clockwise on screen.
        float outward = Directions.Angle((Direction)side);
        Vector3 axis = new Vector3(0f, 0f, -1f);
        sparkVelocity = Vector3.zero;
        for (int i = 0; i < sparkCount; i++)
        {
            float angle = outward + GameUtil.RandomRange(sparkAngleRange);
            sparkVelocity.y = GameUtil.RandomRange(sparkSpeedRange);
            emitParameters.velocity = Quaternion.AngleAxis(angle, axis) * sparkVelocity;
            sparkSystem.Emit(emitParameters, 1);
        }
    }
}
