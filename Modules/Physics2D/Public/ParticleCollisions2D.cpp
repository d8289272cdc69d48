#include "Modules/Physics2D/Public/ParticleCollisions2D.h"

#include <emmintrin.h>
#include <algorithm>
#include <cmath>
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2Fixture.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"

namespace
{
constexpr float kParticleForcePi = 3.1415927f;
// The query box grows by the largest radius plus this.
constexpr float kParticleQueryMargin = 1e-5f;
// The position solver's fixed slop, which the push-out uses like the solver does.
constexpr float kPushOutSlop = 0.005f;

// A lane whose numbers are not all finite takes no part: nothing it could give would be usable,
// and the library's distance routines must not see it.
bool IsFiniteParticleLane(const ParticleCollisionBatch4& batch, int32_t lane)
{
    return std::isfinite(batch.previousX[lane]) && std::isfinite(batch.previousY[lane]) && std::isfinite(batch.newX[lane]) &&
           std::isfinite(batch.newY[lane]) && std::isfinite(batch.radius[lane]);
}

Rigidbody2D* AttachedRigidbodyOf(const kb2::b2Fixture* fixture)
{
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
    return collider != nullptr ? collider->GetAttachedRigidbody(false) : nullptr;
}
} // namespace

FindParticleCollisions::FindParticleCollisions()
    : m_Candidates(MemLabelIdentifier::TempAlloc)
{
    m_QueryBox.lowerBound.SetZero();
    m_QueryBox.upperBound.SetZero();
}

bool FindParticleCollisions::Gather(PhysicsScene2D* scene, const dynamic_array<ParticleCollisionBatch4>& batches, int32_t endIndex,
    const ParticleCollisionQueryParams& params)
{
    if (scene == nullptr || scene->IsWorldEmpty() || params.maxCollisionShapes < 1)
        return false;
    m_Params = params;
    m_EndIndex = endIndex;
    m_Candidates.clear();
    // More candidates than proxies cannot come, so a huge limit reserves no more than that.
    m_Candidates.reserve(static_cast<size_t>(std::min(params.maxCollisionShapes, scene->GetWorld()->GetProxyCount())));

    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, radius = 0.0f;
    for (const ParticleCollisionBatch4& batch : batches)
    {
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            if (!IsFiniteParticleLane(batch, lane))
                continue;
            minX = std::min({minX, batch.previousX[lane], batch.newX[lane]});
            minY = std::min({minY, batch.previousY[lane], batch.newY[lane]});
            maxX = std::max({maxX, batch.previousX[lane], batch.newX[lane]});
            maxY = std::max({maxY, batch.previousY[lane], batch.newY[lane]});
            radius = std::max(radius, batch.radius[lane]);
        }
    }
    if (!(minX <= maxX && minY <= maxY))
        return false;
    const float margin = radius + kParticleQueryMargin;
    m_QueryBox.lowerBound.Set(minX - margin, minY - margin);
    m_QueryBox.upperBound.Set(maxX + margin, maxY + margin);
    scene->GetWorld()->QueryProxyAABB(this, m_QueryBox);
    return !m_Candidates.empty();
}

bool FindParticleCollisions::ReportProxy(kb2::b2FixtureProxy* proxy)
{
    kb2::b2Fixture* fixture = proxy->fixture;
    const kb2::b2Body* body = fixture->GetBody();
    if (body != nullptr && body->GetType() == kb2::b2_dynamicBody && !m_Params.collidesWithDynamic)
        return true;
    // Triggers never stop particles.
    if (fixture->IsSensor())
        return true;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
    if (collider == nullptr)
        return true;
    const GameObject* gameObject = collider->GetGameObjectPtr();
    if (gameObject == nullptr || (m_Params.collidesWith & static_cast<int32_t>(gameObject->GetLayerMask())) == 0)
        return true;
    ParticleCollisionCandidate& candidate = m_Candidates.push_back();
    candidate.lowerX = proxy->aabb.lowerBound.x;
    candidate.lowerY = proxy->aabb.lowerBound.y;
    candidate.upperX = proxy->aabb.upperBound.x;
    candidate.upperY = proxy->aabb.upperBound.y;
    candidate.fixture = fixture;
    candidate.childIndex = proxy->childIndex;
    candidate.mask[0] = candidate.mask[1] = candidate.mask[2] = candidate.mask[3] = 0;
    return static_cast<int32_t>(m_Candidates.size()) < m_Params.maxCollisionShapes;
}

uint32_t FindParticleCollisions::ComputeMasks(const ParticleCollisionBatch4& batch)
{
    // A NaN radius counts as none; its lane is passed over later anyway.
    __m128 radius = _mm_loadu_ps(batch.radius);
    radius = _mm_and_ps(radius, _mm_cmpord_ps(radius, radius));
    __m128 largest = _mm_max_ps(radius, _mm_shuffle_ps(radius, radius, _MM_SHUFFLE(2, 3, 0, 1)));
    largest = _mm_max_ps(largest, _mm_shuffle_ps(largest, largest, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128 previousX = _mm_loadu_ps(batch.previousX), newX = _mm_loadu_ps(batch.newX);
    const __m128 previousY = _mm_loadu_ps(batch.previousY), newY = _mm_loadu_ps(batch.newY);
    const __m128 lowerX = _mm_sub_ps(_mm_min_ps(previousX, newX), largest);
    const __m128 upperX = _mm_add_ps(_mm_max_ps(previousX, newX), largest);
    const __m128 lowerY = _mm_sub_ps(_mm_min_ps(previousY, newY), largest);
    const __m128 upperY = _mm_add_ps(_mm_max_ps(previousY, newY), largest);

    __m128 any = _mm_setzero_ps();
    for (ParticleCollisionCandidate& candidate : m_Candidates)
    {
        // Closed intervals: boxes that only touch overlap.
        __m128 mask = _mm_and_ps(_mm_cmple_ps(lowerX, _mm_set1_ps(candidate.upperX)), _mm_cmpge_ps(upperX, _mm_set1_ps(candidate.lowerX)));
        mask = _mm_and_ps(mask, _mm_cmple_ps(lowerY, _mm_set1_ps(candidate.upperY)));
        mask = _mm_and_ps(mask, _mm_cmpge_ps(upperY, _mm_set1_ps(candidate.lowerY)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(candidate.mask), _mm_castps_si128(mask));
        any = _mm_or_ps(any, mask);
    }
    return static_cast<uint32_t>(_mm_movemask_ps(any));
}

void FindParticleCollisions::ResolveLane(const ParticleCollisionBatch4& batch, int32_t lane, float deltaTime, b2BlockAllocator& contactAllocator,
    dynamic_array<ParticleWorldCollision>& collisions, dynamic_array<ParticleColliderForce>& forces)
{
    const float radius = batch.radius[lane];
    if (batch.index[lane] >= m_EndIndex || !(radius > kMinRadius) || !IsFiniteParticleLane(batch, lane))
        return;
    const b2Vec2 previous(batch.previousX[lane], batch.previousY[lane]);
    const b2Vec2 next(batch.newX[lane], batch.newY[lane]);

    // The particle is one vertex with its radius, swept without turning.
    const b2Vec2 origin(0.0f, 0.0f);
    b2TOIInput input;
    input.proxyA.Set(&origin, 1, radius);
    input.sweepA.localCenter.SetZero();
    input.sweepA.c0 = previous;
    input.sweepA.c = next;
    input.sweepA.a0 = input.sweepA.a = 0.0f;
    input.sweepA.alpha0 = 0.0f;
    input.tMax = 1.0f;

    float bestT = 1.0f;
    const ParticleCollisionCandidate* taken = nullptr;
    for (const ParticleCollisionCandidate& candidate : m_Candidates)
    {
        if (candidate.mask[lane] == 0)
            continue;
        const kb2::b2Body* body = candidate.fixture->GetBody();
        kb2::MakeDistanceProxy(&input.proxyB, *candidate.fixture->GetShape(), candidate.childIndex);
        input.sweepB.localCenter = body->GetLocalCenter();
        input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
        input.sweepB.a0 = input.sweepB.a = body->GetAngle();
        input.sweepB.alpha0 = 0.0f;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        // Equal times: the later candidate wins.
        if ((output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching) && output.t <= bestT)
        {
            bestT = output.t;
            taken = &candidate;
        }
    }
    if (taken == nullptr)
        return;

    const b2Vec2 position = (1.0f - bestT) * previous + bestT * next;
    const b2Transform particleTransform(position, b2Rot(0.0f));
    kb2::b2Fixture* fixture = taken->fixture;
    const b2Transform& bodyTransform = fixture->GetBody()->GetTransform();

    b2CircleShape circle;
    circle.m_radius = radius;
    kb2::b2Fixture particle;
    particle.m_shape = &circle;
    kb2::b2Contact* contact = kb2::b2Contact::Create(&particle, 0, fixture, taken->childIndex, &contactAllocator);
    if (contact == nullptr)
        return;
    const bool particleIsA = contact->GetFixtureA() == &particle;
    const b2Transform& xfA = particleIsA ? particleTransform : bodyTransform;
    const b2Transform& xfB = particleIsA ? bodyTransform : particleTransform;
    contact->Evaluate(contact->GetManifold(), xfA, xfB);

    if (contact->GetManifold()->pointCount > 0)
    {
        b2WorldManifold worldManifold;
        worldManifold.Initialize(contact->GetManifold(), xfA, contact->GetFixtureA()->GetShape()->m_radius, xfB, contact->GetFixtureB()->GetShape()->m_radius);
        // From the collider toward the particle.
        const b2Vec2 normal = particleIsA ? -worldManifold.normal : worldManifold.normal;
        const float separation = worldManifold.separations[0];
        b2Vec2 corrected = position;
        if (separation < kPushOutSeparation)
        {
            const kb2::b2Tuning& tuning = kb2::GetTuning();
            float correction = tuning.baumgarte * (separation + kPushOutSlop);
            correction = std::min(correction, 0.0f);
            correction = std::max(correction, -tuning.maxLinearCorrection);
            corrected = position - correction * normal;
        }

        const Collider2D* collider = static_cast<const Collider2D*>(fixture->GetUserData());
        Rigidbody2D* rigidbody = AttachedRigidbodyOf(fixture);
        const b2Vec2 travel = next - previous;
        const float length = travel.Length();
        const float previousZ = batch.previousZ[lane];

        ParticleWorldCollision& collision = collisions.push_back();
        collision.particleIndex = batch.index[lane];
        collision.previousPosition = Vector3f(previous.x, previous.y, previousZ);
        collision.direction = length > kMinDirectionLength ? Vector3f(travel.x / length, travel.y / length, 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
        collision.normal = Vector3f(normal.x, normal.y, 0.0f);
        collision.position = Vector3f(corrected.x, corrected.y, previousZ);
        collision.colliderInstanceID = collider->GetInstanceID();
        collision.rigidbodyInstanceID = rigidbody != nullptr ? rigidbody->GetInstanceID() : collider->GetInstanceID();

        if (m_Params.colliderForce > 0.0f && rigidbody != nullptr && rigidbody->m_BodyType == Rigidbody2D::kDynamic && IsWorldPlaying())
        {
            // A step without a usable duration gives the particle no speed.
            const b2Vec2 velocity = deltaTime > 0.0f && std::isfinite(deltaTime) ? (1.0f / deltaTime) * travel : b2Vec2(0.0f, 0.0f);
            const float speed = velocity.Length();
            const b2Vec2 way = speed > 0.0f ? (1.0f / speed) * velocity : b2Vec2(0.0f, 0.0f);
            float force = m_Params.colliderForce;
            if (m_Params.multiplyColliderForceByCollisionAngle)
                force *= std::max(-b2Dot(way, normal), 0.0f);
            if (m_Params.multiplyColliderForceByParticleSpeed)
                force *= speed;
            if (m_Params.multiplyColliderForceByParticleSize)
                force *= kParticleForcePi * radius * radius;
            const b2Vec2 point = position - radius * normal;
            ParticleColliderForce& record = forces.push_back();
            record.force = Vector3f(way.x * force, way.y * force, 0.0f);
            record.point = Vector3f(point.x, point.y, 0.0f);
            record.rigidbody = rigidbody;
            record.rigidbodyInstanceID = rigidbody->GetInstanceID();
        }
    }
    // No points: the destruction wakes no body.
    contact->GetManifold()->pointCount = 0;
    kb2::b2Contact::Destroy(contact, &contactAllocator);
}

void FindParticleCollisions::Run(PhysicsScene2D* scene, const float stepTimes[4], const dynamic_array<ParticleCollisionBatch4>& batches,
    int32_t endIndex, const ParticleCollisionQueryParams& params, dynamic_array<ParticleWorldCollision>& collisions,
    dynamic_array<ParticleColliderForce>& forces)
{
    if (!Gather(scene, batches, endIndex, params))
        return;
    b2BlockAllocator contactAllocator;
    for (const ParticleCollisionBatch4& batch : batches)
    {
        const uint32_t lanes = ComputeMasks(batch);
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            if ((lanes & (1u << lane)) != 0)
                ResolveLane(batch, lane, stepTimes[0], contactAllocator, collisions, forces);
        }
    }
}

void PhysicsManager2D::FindParticleCollisions(PhysicsSceneHandle2D handle, const float stepTimes[4],
    const dynamic_array<ParticleCollisionBatch4>& batches, int32_t endIndex, const ParticleCollisionQueryParams& params,
    dynamic_array<ParticleWorldCollision>& collisions, dynamic_array<ParticleColliderForce>& forces)
{
    ::FindParticleCollisions search;
    search.Run(GetPhysicsScene(handle), stepTimes, batches, endIndex, params, collisions, forces);
}

void PhysicsManager2D::TestParticleSegments(dynamic_array<ParticleTriggerQuery>& queries, Collider2D* const* colliders, int32_t colliderCount)
{
    for (ParticleTriggerQuery& query : queries)
    {
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            const b2Vec2 start(query.previousX[lane], query.previousY[lane]);
            const b2Vec2 end(query.currentX[lane], query.currentY[lane]);
            if (!start.IsValid() || !end.IsValid())
                continue;
            b2RayCastInput ray;
            ray.p1 = start;
            ray.p2 = end;
            ray.maxFraction = 1.0f;
            for (int32_t i = 0; i < colliderCount && query.result[lane] == 0; ++i)
            {
                const Collider2D* collider = colliders[i];
                if (collider == nullptr || collider->m_IsTrigger)
                    continue;
                for (const kb2::b2Fixture* fixture : collider->GetFixtures())
                {
                    if (fixture->TestPoint(start))
                    {
                        query.result[lane] = 1;
                        break;
                    }
                    bool crossed = false;
                    for (int32_t child = 0; child < fixture->GetShape()->GetChildCount() && !crossed; ++child)
                    {
                        b2RayCastOutput output;
                        crossed = fixture->RayCast(&output, ray, child);
                    }
                    if (crossed)
                    {
                        query.result[lane] = 1;
                        break;
                    }
                }
            }
        }
    }
}

void PhysicsManager2D::ApplyParticleForces(const dynamic_array<ParticleColliderForce>& forces)
{
    for (const ParticleColliderForce& record : forces)
    {
        // The pointer is trusted only while its ID still names it.
        Rigidbody2D* rigidbody = record.rigidbody;
        if (rigidbody == nullptr || InstanceIDMapFind(record.rigidbodyInstanceID) != static_cast<Object*>(rigidbody) || rigidbody->GetBody() == nullptr || rigidbody->m_BodyType != Rigidbody2D::kDynamic)
            continue;
        const b2Vec2 force(record.force.x, record.force.y);
        const b2Vec2 point(record.point.x, record.point.y);
        if (!force.IsValid() || !point.IsValid())
            continue;
        rigidbody->GetBody()->ApplyForce(force, point, true);
    }
}
