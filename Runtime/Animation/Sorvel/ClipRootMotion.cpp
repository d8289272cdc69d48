#include "Runtime/Animation/Sorvel/ClipRootMotion.h"
#include <cmath>
#include "Runtime/Animation/Sorvel/ClipValueMapping.h"
#include "Runtime/Animation/Sorvel/FastMath.h"

namespace sorvel
{
namespace
{
using math::QuatConjugate;
using math::QuatMul;
using math::QuatMulVec;
using math::QuatNormalize;

// a . b: the translation-rotation product; b's scale is kept.
xform Mul(const xform& a, const xform& b)
{
    const math::float4 aq = Load(a.q);
    xform r;
    Store(r.t, _mm_add_ps(Load(a.t), QuatMulVec(aq, Load(b.t))));
    Store(r.q, QuatMul(aq, Load(b.q)));
    r.s = b.s;
    return r;
}

xform Inverse(const xform& a)
{
    const math::float4 q = QuatConjugate(Load(a.q));
    xform r;
    Store(r.t, QuatMulVec(q, _mm_sub_ps(math::Zero(), Load(a.t))));
    Store(r.q, q);
    r.s = a.s;
    return r;
}

// inv(a) . b.
xform InvMul(const xform& a, const xform& b)
{
    const math::float4 q = QuatConjugate(Load(a.q));
    xform r;
    Store(r.t, QuatMulVec(q, _mm_sub_ps(Load(b.t), Load(a.t))));
    Store(r.q, QuatMul(q, Load(b.q)));
    r.s = b.s;
    return r;
}

xform MirrorXform(const xform& x)
{
    xform r = x;
    Store(r.t, _mm_mul_ps(Load(x.t), math::Set(-1.0f, 1.0f, 1.0f, 0.0f)));
    Store(r.q, _mm_mul_ps(Load(x.q), math::Set(1.0f, -1.0f, -1.0f, 1.0f)));
    return r;
}

// The other foot's goal mirrored, turned by a half turn about y.
xform MirrorFoot(const xform& x)
{
    xform r = MirrorXform(x);
    Store(r.q, QuatMul(Load(r.q), math::Set(0.0f, 1.0f, 0.0f, 0.0f)));
    return r;
}

// (w x.t, the rotation scaled by w through its vector part over its scalar part).
xform Blend(const xform& x, float w)
{
    const float qw = ScalarPartDivisor(x.q.w);
    xform r = x;
    Store(r.t, _mm_mul_ps(Load(x.t), math::Splat(w)));
    Store(r.q, QuatNormalize(math::Set(w * x.q.x / qw, w * x.q.y / qw, w * x.q.z / qw, 1.0f)));
    return r;
}

// The length of twice the atan of q's vector part over its scalar part.
float RotationAngle(const float4& q)
{
    const float w = ScalarPartDivisor(q.w);
    const math::float4 angles = _mm_mul_ps(math::Splat(2.0f), math::Atan(math::Set(q.x / w, q.y / w, q.z / w, 0.0f)));
    return Length3(angles);
}

xform WithHeading(const xform& x)
{
    xform r = x;
    r.q = HeadingOf(x.q);
    return r;
}

// (a ∘ b).t.y, the product with a's scale.
float ScaledHeight(const xform& a, const xform& b)
{
    float3 t;
    Store(t, _mm_add_ps(Load(a.t), QuatMulVec(Load(a.q), _mm_mul_ps(Load(a.s), Load(b.t)))));
    return t.y;
}
} // namespace

void ResetGenericRootMotion(GenericRootMotion& motion)
{
    motion.previousX = motion.currentX = motion.stopX = motion.startX = IdentityXform();
    motion.positionValid = motion.rotationValid = false;
}

void ComputeGenericRootMotion(int32_t positionIndex, int32_t rotationIndex, const ClipMuscleConstant& constant, const float* previousValues,
    const float* currentValues, const ClipValueBindings& bindings, GenericRootMotion& motion)
{
    TransformMotion sampled;
    TransformMotionFromClip(positionIndex, rotationIndex, constant, previousValues, currentValues, bindings, sampled);
    motion.previousX = sampled.first;
    motion.currentX = sampled.second;
    motion.stopX = sampled.stop;
    motion.startX = sampled.start;
    motion.positionValid = sampled.positionBound;
    motion.rotationValid = sampled.rotationBound;
}

float4 HeadingOf(const float4& q)
{
    if (!(q.y * q.y + q.w * q.w > 1e-30f))
        return IdentityQuaternion();
    float4 r;
    Store(r, QuatNormalize(math::Set(0.0f, q.y, 0.0f, q.w)));
    return r;
}

float4 RotationAboutY(float degrees)
{
    float angle = degrees * 0.017453292f;
    angle -= 6.2831855f * std::floor((angle + 3.1415927f) / 6.2831855f);
    float half = angle * 0.5f;
    half = half < -1.5707954f ? -1.5707954f : half > 1.5707954f ? 1.5707954f : half;
    float s, c;
    FastSinCos(half, s, c);
    return MakeFloat4(0.0f, s, 0.0f, c);
}

xform RepeatXform(const xform& x, int32_t n)
{
    math::float4 t = math::Zero();
    math::float4 q = math::Set(0.0f, 0.0f, 0.0f, 1.0f);
    math::float4 xt = Load(x.t);
    math::float4 xq = Load(x.q);
    if (n <= kRepeatXformLinearLimit)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            t = _mm_add_ps(t, QuatMulVec(q, xt));
            q = QuatMul(q, xq);
        }
    }
    else
    {
        // A time set far ahead by a script crosses that many loops at once: powers of x by
        // squaring (they commute), so the work grows with the bits of n.
        for (uint32_t bits = uint32_t(n); bits != 0; bits >>= 1)
        {
            if ((bits & 1u) != 0)
            {
                t = _mm_add_ps(t, QuatMulVec(q, xt));
                q = QuatMul(q, xq);
            }
            xt = _mm_add_ps(xt, QuatMulVec(xq, xt));
            xq = QuatMul(xq, xq);
        }
    }
    xform r = IdentityXform();
    Store(r.t, t);
    Store(r.q, q);
    return r;
}

xform AccumulateLoopCycles(const xform& motion, const xform& start, const xform& stop, int32_t n, float speed)
{
    if (n == 0)
        return motion;
    const bool reverse = (n < 0) != (speed < 0.0f);
    const xform loop = reverse ? Mul(start, Inverse(stop)) : Mul(stop, Inverse(start));
    // |INT32_MIN| does not fit: no clip loops that often.
    const int32_t count = n < 0 ? (n == INT32_MIN ? INT32_MAX : -n) : n;
    return Mul(RepeatXform(loop, count), motion);
}

void OffsetAndLockMotion(xform& x, const float4& offset, const float4& rotation, const xform& reference, bool lockRotation, bool lockY, bool lockXZ)
{
    Store(x.t, _mm_add_ps(Load(x.t), Load(offset)));
    Store(x.q, QuatNormalize(QuatMul(Load(rotation), Load(x.q))));
    if (lockRotation)
        x.q = reference.q;
    if (lockY)
        x.t.y = reference.t.y;
    if (lockXZ)
    {
        x.t.x = reference.t.x;
        x.t.z = reference.t.z;
    }
}

void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues, const float* currentValues,
    const GenericRootMotion* genericMotion, RootMotionDelta& delta, RootMotionRecord& record, bool humanoid, bool ignoreClipCurves)
{
    const bool motion = !ignoreClipCurves && HasMotionCurves(constant);
    const bool root = !ignoreClipCurves && HasRootCurves(constant);

    ResetRootMotionDelta(delta);
    const xform identity = IdentityXform();
    record.motionFromStartX = record.rootInMotionX = record.motionX = record.stopMotionX = record.startMotionX = identity;
    record.positionValid = record.rotationValid = false;
    if (!motion && !root && genericMotion == nullptr)
        return;

    // Positions in the cycle; the current time's sign decides the wrap of both.
    const float offsetInCycle = constant.m_CycleOffset + input.cycleOffset;
    const float t = input.normalizedTime;
    const float p = input.previousNormalizedTime;
    float cyclesT = 0.0f, cyclesP = 0.0f, posT, posP;
    if (constant.m_LoopTime)
    {
        cyclesT = std::trunc(offsetInCycle + t);
        cyclesP = std::trunc(offsetInCycle + p);
        posT = offsetInCycle + t - cyclesT;
        posP = offsetInCycle + p - cyclesP;
        if (t < 0.0f)
        {
            posT += 1.0f;
            posP += 1.0f;
        }
    }
    else
    {
        posT = std::fmin(std::fmax(t, 0.0f), 1.0f);
        posP = std::fmin(std::fmax(p, 0.0f), 1.0f);
    }
    if (std::signbit(input.speed))
    {
        posT = 1.0f - posT;
        posP = 1.0f - posP;
    }

    const xform rootC = ReadValuesXform(constant, currentValues, kRootBlock);
    const xform rootP = ReadValuesXform(constant, previousValues, kRootBlock);
    xform footC[2] = {identity, identity}, footP[2] = {identity, identity};
    if (humanoid)
    {
        footC[0] = ReadValuesXform(constant, currentValues, kLeftFootBlock);
        footC[1] = ReadValuesXform(constant, currentValues, kRightFootBlock);
        footP[0] = ReadValuesXform(constant, previousValues, kLeftFootBlock);
        footP[1] = ReadValuesXform(constant, previousValues, kRightFootBlock);
    }

    xform ms, me, mc, mp, oc, op;
    bool positionValid = true, rotationValid = true;
    if (motion)
    {
        ms = ReadStartXform(constant, kMotionBlock);
        me = ReadStopXform(constant, kMotionBlock);
        mc = ReadValuesXform(constant, currentValues, kMotionBlock);
        mp = ReadValuesXform(constant, previousValues, kMotionBlock);
        oc = InvMul(mc, rootC);
        op = InvMul(mp, rootP);
    }
    else if (root)
    {
        // The motion is the root's ground projection: its heading, offset and locked as set.
        xform ms0 = WithHeading(ReadStartXform(constant, kRootBlock));
        xform me0 = WithHeading(ReadStopXform(constant, kRootBlock));
        xform mc0 = WithHeading(rootC);
        xform mp0 = WithHeading(rootP);
        if (humanoid && constant.m_HeightFromFeet)
        {
            ms0.t.y = std::fmin(ms0.t.y, std::fmin(ScaledHeight(constant.m_StartX, constant.m_LeftFootStartX),
                                             ScaledHeight(constant.m_StartX, constant.m_RightFootStartX)));
            const float left = ScaledHeight(constant.m_StopX, Mul(constant.m_LeftFootStartX, Inverse(constant.m_DeltaPose.m_GoalArray[0].m_X)));
            const float right = ScaledHeight(constant.m_StopX, Mul(constant.m_RightFootStartX, Inverse(constant.m_DeltaPose.m_GoalArray[1].m_X)));
            me0.t.y = std::fmin(me0.t.y, std::fmin(left, right));
        }
        float4 offset = MakeFloat4(0.0f, constant.m_Level, 0.0f, 0.0f);
        float4 turn = RotationAboutY(constant.m_OrientationOffsetY);
        if (constant.m_KeepOriginalPositionY)
            offset.y = constant.m_Level - ms0.t.y;
        if (constant.m_KeepOriginalPositionXZ)
        {
            offset.x = -ms0.t.x;
            offset.z = -ms0.t.z;
        }
        if (constant.m_KeepOriginalOrientation)
            Store(turn, QuatNormalize(QuatMul(Load(turn), QuatConjugate(Load(ms0.q)))));
        OffsetAndLockMotion(ms0, offset, turn, ms0, false, false, constant.m_LoopBlendPositionXZ);
        ms = ms0;
        const bool lockR = constant.m_LoopBlendOrientation, lockY = constant.m_LoopBlendPositionY, lockXZ = constant.m_LoopBlendPositionXZ;
        OffsetAndLockMotion(me0, offset, turn, ms, lockR, lockY, lockXZ);
        OffsetAndLockMotion(mc0, offset, turn, ms, lockR, lockY, lockXZ);
        OffsetAndLockMotion(mp0, offset, turn, ms, lockR, lockY, lockXZ);
        me = me0;
        mc = mc0;
        mp = mp0;
        oc = InvMul(mc, rootC);
        op = InvMul(mp, rootP);
        delta.horizontalMotionWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }
    else
    {
        ms = genericMotion->startX;
        me = genericMotion->stopX;
        mc = genericMotion->currentX;
        mp = genericMotion->previousX;
        oc = rootC;
        op = rootP;
        positionValid = genericMotion->positionValid;
        rotationValid = genericMotion->rotationValid;
    }

    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        const xform closing = InvMul(InvMul(me, constant.m_StopX), InvMul(ms, constant.m_StartX));
        oc = Mul(oc, Blend(closing, posT));
        op = Mul(op, Blend(closing, posP));
    }

    xform ml = mc;
    if (constant.m_LoopTime)
    {
        const float crossed = std::trunc(cyclesT - cyclesP);
        ml = AccumulateLoopCycles(mc, ms, me, std::fabs(crossed) < 2147483520.0f ? int32_t(crossed) : 0, input.speed);
    }

    record.motionX = mc;
    record.stopMotionX = me;
    record.startMotionX = ms;
    record.positionValid = positionValid;
    record.rotationValid = rotationValid;
    xform ma = mc;
    if (constant.m_LoopTime && input.addLoopCycles)
        ma = AccumulateLoopCycles(mc, ms, me, std::fabs(cyclesT) < 2147483520.0f ? int32_t(cyclesT) : 0, 0.0f);

    if (humanoid && constant.m_Mirror != input.mirror)
    {
        ms = MirrorXform(ms);
        mp = MirrorXform(mp);
        ml = MirrorXform(ml);
        ma = MirrorXform(ma);
        oc = MirrorXform(oc);
        op = MirrorXform(op);
        const xform leftC = footC[0], leftP = footP[0];
        footC[0] = MirrorFoot(footC[1]);
        footC[1] = MirrorFoot(leftC);
        footP[0] = MirrorFoot(footP[1]);
        footP[1] = MirrorFoot(leftP);
    }

    record.motionFromStartX = input.relativeToStart ? InvMul(ms, ma) : ma;
    record.rootInMotionX = oc;

    xform d = InvMul(mp, ml);
    const float w = ScalarPartDivisor(d.q.w);
    float gx = d.q.x / w, gy = d.q.y / w, gz = d.q.z / w;
    if (!motion && root)
    {
        gx = gz = 0.0f;
        if (constant.m_LoopBlendOrientation)
            gy = 0.0f;
        if (constant.m_LoopBlendPositionY)
            d.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
            d.t.x = d.t.z = 0.0f;
    }
    delta.deltaPosition = MakeFloat4(d.t.x, d.t.y, d.t.z, 0.0f);
    Store(delta.deltaRotation, QuatNormalize(math::Set(gx, gy, gz, 1.0f)));

    delta.deltaTime = input.speed == 0.0f ? 0.0f : (t - p) * (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.speed);

    if (!humanoid)
        return;
    delta.leftFootX = Mul(oc, footC[0]);
    delta.rightFootX = Mul(oc, footC[1]);
    if (delta.deltaTime == 0.0f)
        return;
    const xform wc = Mul(ml, oc);
    const xform wp = Mul(mp, op);
    delta.leftFootDeltaX = InvMul(Mul(wp, footP[0]), Mul(wc, footC[0]));
    delta.rightFootDeltaX = InvMul(Mul(wp, footP[1]), Mul(wc, footC[1]));
    delta.leftFootSpeed = Length3(Load(delta.leftFootDeltaX.t)) / delta.deltaTime;
    delta.rightFootSpeed = Length3(Load(delta.rightFootDeltaX.t)) / delta.deltaTime;
    delta.leftFootAngularSpeed = RotationAngle(delta.leftFootDeltaX.q) / delta.deltaTime;
    delta.rightFootAngularSpeed = RotationAngle(delta.rightFootDeltaX.q) / delta.deltaTime;
}
} // namespace sorvel
