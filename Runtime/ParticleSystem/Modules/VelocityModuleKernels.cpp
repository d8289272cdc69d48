// The velocity module's stepped kernels. Each curve form is a template parameter, so every loop
// is specialised up front and holds no mode decision; the orbital stage is 125 loops (orbital,
// offset and radial forms).
#include <cmath>
#include "Runtime/Geometry/BoundingVolumes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/ParticleSystem/ParticleTurns.h"

namespace
{
constexpr uint32_t kSpeedModifierStream = 0xBA821F34u;
constexpr uint32_t kLinearStream = 0xE0FBD834u;
constexpr uint32_t kOrbitalStream = 0xD1293BACu;
constexpr uint32_t kOffsetStream = 0x348BBBC3u;
constexpr uint32_t kRadialStream = 0xCAB3921Du;

using Form = VelocityCurveForm;

bool IsRandomMode(uint16_t mode)
{
    return mode == kMinMaxCurveTwoCurves || mode == kMinMaxCurveTwoScalars;
}

// One curve prepared for evaluation in form F; the fast forms are copied once per call.
template<Form F>
struct CurveEvaluator
{
    explicit CurveEvaluator(const MinMaxCurve& c) : curve(&c), low(c.minScalar), high(c.scalar)
    {
        if constexpr (F == Form::OptimizedTwoCurves || F == Form::OptimizedCurve)
        {
            max = c.GetMaxPolynomial();
            if constexpr (F == Form::OptimizedTwoCurves)
                min = c.GetMinPolynomial();
        }
    }
    float operator()(float t, float r) const
    {
        if constexpr (F == Form::TwoConstants)
            return low + r * (high - low);
        else if constexpr (F == Form::Constant)
            return high;
        else if constexpr (F == Form::OptimizedTwoCurves)
        {
            const float a = min.Evaluate(t);
            return a + r * (max.Evaluate(t) - a);
        }
        else if constexpr (F == Form::OptimizedCurve)
            return max.Evaluate(t);
        else
            return curve->Evaluate(t, r);
    }

    const MinMaxCurve* curve;
    float low, high;
    TwoSegmentCubic max, min;
};

template<Form F>
constexpr bool UsesRandom()
{
    return F == Form::TwoConstants || F == Form::OptimizedTwoCurves || F == Form::GeneralCurve;
}

// The first three outputs of the particle's stream (only what the form needs).
template<Form F>
void TripleRandom(uint32_t seed, uint32_t stream, float r[3])
{
    if constexpr (UsesRandom<F>())
    {
        Rand generator(seed + stream);
        for (int axis = 0; axis < 3; ++axis)
            r[axis] = ParticleRandomFloat(generator.Get());
    }
    else
        r[0] = r[1] = r[2] = 0.0f;
}

template<Form F>
float SingleRandom(uint32_t seed, uint32_t stream)
{
    if constexpr (UsesRandom<F>())
        return ParticleRandom01(seed, stream);
    else
        return 0.0f;
}

template<Form F>
struct TripleEvaluator
{
    TripleEvaluator(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, uint32_t stream_) : axes{CurveEvaluator<F>(x), CurveEvaluator<F>(y), CurveEvaluator<F>(z)}, stream(stream_) {}
    void operator()(uint32_t seed, float t, float out[3]) const
    {
        float r[3];
        TripleRandom<F>(seed, stream, r);
        for (int axis = 0; axis < 3; ++axis)
            out[axis] = axes[axis](t, r[axis]);
    }
    CurveEvaluator<F> axes[3];
    uint32_t stream;
};

template<Form F>
void EvaluateSpeedModifier(const MinMaxCurve& curve, ParticleSystemParticles& particles, size_t first, size_t end)
{
    const CurveEvaluator<F> evaluate(curve);
    for (size_t i = first; i < end; ++i)
        particles.speedModifier[i] = evaluate(particles.agePercent[i] * 0.01f, SingleRandom<F>(particles.randomSeed[i], kSpeedModifierStream));
}

// The constant forms four particles at a time: a constant adds one turned vector to every
// particle; two constants draw each lane's three values from its own generator, stepped side by
// side, which gives the scalar loop's values exactly.
template<Form F>
size_t ApplyLinearVelocityByFours(const VelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, const Matrix3x3f& m)
{
    size_t i = first;
    if constexpr (F == Form::Constant || F == Form::TwoConstants)
    {
        const MinMaxCurve* axes[3] = {&module.x, &module.y, &module.z};
        math::float4 low[3], span[3], turned[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = math::Splat(axes[axis]->minScalar);
            span[axis] = math::Splat(axes[axis]->scalar - axes[axis]->minScalar);
        }
        for (int row = 0; row < 3; ++row)
            turned[row] = math::Splat(m.Get(row, 0) * module.x.scalar + m.Get(row, 1) * module.y.scalar + m.Get(row, 2) * module.z.scalar);
        RandomLanes lanes;
        for (; i + 4 <= end; i += 4)
        {
            math::float4 add[3];
            if constexpr (F == Form::TwoConstants)
            {
                for (int lane = 0; lane < 4; ++lane)
                {
                    const Rand generator(particles.randomSeed[i + lane] + kLinearStream);
                    lanes.words[RandomLanes::kX + lane] = generator.x;
                    lanes.words[RandomLanes::kY + lane] = generator.y;
                    lanes.words[RandomLanes::kZ + lane] = generator.z;
                    lanes.words[RandomLanes::kW + lane] = generator.w;
                }
                math::float4 v[3];
                for (int axis = 0; axis < 3; ++axis)
                    v[axis] = _mm_add_ps(low[axis], _mm_mul_ps(lanes.NextFloat4(), span[axis]));
                for (int row = 0; row < 3; ++row)
                    add[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(math::Splat(m.Get(row, 0)), v[0]), _mm_mul_ps(math::Splat(m.Get(row, 1)), v[1])),
                        _mm_mul_ps(math::Splat(m.Get(row, 2)), v[2]));
            }
            else
            {
                for (int row = 0; row < 3; ++row)
                    add[row] = turned[row];
            }
            for (int row = 0; row < 3; ++row)
            {
                float* out = &particles.animatedVelocity[row][i];
                _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), add[row]));
            }
        }
    }
    return i;
}

template<Form F>
void ApplyLinearVelocity(const VelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, const Matrix3x3f& m)
{
    const TripleEvaluator<F> evaluate(module.x, module.y, module.z, kLinearStream);
    for (size_t i = ApplyLinearVelocityByFours<F>(module, particles, first, end, m); i < end; ++i)
    {
        float v[3];
        evaluate(particles.randomSeed[i], particles.agePercent[i] * 0.01f, v);
        for (int row = 0; row < 3; ++row)
            particles.animatedVelocity[row][i] += m.Get(row, 0) * v[0] + m.Get(row, 1) * v[1] + m.Get(row, 2) * v[2];
    }
}

// Cosine from the angle in turns k: f(0.25 - |k - N(k)|) with N the nearest integer, ties to
// even (k - 0.25 gives the sine).
float TurnCosine(float k)
{
    return TurnPolynomial(0.25f - std::fabs(k - std::nearbyint(k)));
}

struct OrbitFrame
{
    Matrix4x4f localToSimulation;
    Matrix4x4f simulationToLocal;
    float dt[4];
    float inverseDt[4];
    bool usesSpeedModifier;
};

// One particle's orbital and radial displacement over its step, as an added velocity.
void IntegrateOrbitalStep(ParticleSystemParticles& particles, size_t i, const OrbitFrame& frame, int lane, const float w[3], const float o[3], float radial)
{
    const float dt = frame.dt[lane];
    const float modifier = frame.usesSpeedModifier ? particles.speedModifier[i] : 1.0f;
    const float a = dt * modifier;
    float s[3], c[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const float k = a * w[axis] * 0.15915494f;
        c[axis] = TurnCosine(k);
        s[axis] = TurnCosine(k - 0.25f);
    }
    const float sx = s[0], cx = c[0], sy = s[1], cy = c[1], sz = s[2], cz = c[2];
    // R = Ry Rx Rz.
    const float r[3][3] = {
        {cy * cz + sx * sy * sz, sx * sy * cz - cy * sz, cx * sy},
        {cx * sz, cx * cz, -sx},
        {sx * cy * sz - sy * cz, sx * cy * cz + sy * sz, cx * cy},
    };
    const Matrix4x4f& W = frame.simulationToLocal;
    const float position[3] = {particles.position[0][i], particles.position[1][i], particles.position[2][i]};
    float p[3], q[3];
    for (int row = 0; row < 3; ++row)
        p[row] = W.Get(row, 0) * position[0] + W.Get(row, 1) * position[1] + W.Get(row, 2) * position[2] + W.Get(row, 3) - o[row];
    for (int row = 0; row < 3; ++row)
        q[row] = r[row][0] * p[0] + r[row][1] * p[1] + r[row][2] * p[2];
    const float lengthSquared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    if (lengthSquared > 1e-30f)
    {
        const float push = a * radial / std::sqrt(lengthSquared);
        for (float& value : q)
            value += push * value;
    }
    const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const Matrix4x4f& L = frame.localToSimulation;
    float scale = frame.inverseDt[lane];
    if (frame.usesSpeedModifier)
        // The integration multiplies by the modifier again; it already entered through a.
        scale = std::fabs(modifier) > 1e-9f ? scale / modifier : 0.0f;
    for (int row = 0; row < 3; ++row)
        particles.animatedVelocity[row][i] += (L.Get(row, 0) * d[0] + L.Get(row, 1) * d[1] + L.Get(row, 2) * d[2]) * scale;
}

template<Form FOrbital, Form FOffset, Form FRadial>
void ApplyOrbitalVelocity(const VelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, const OrbitFrame& frame)
{
    const TripleEvaluator<FOrbital> orbital(module.orbitalX, module.orbitalY, module.orbitalZ, kOrbitalStream);
    const TripleEvaluator<FOffset> offset(module.orbitalOffsetX, module.orbitalOffsetY, module.orbitalOffsetZ, kOffsetStream);
    const CurveEvaluator<FRadial> radial(module.radial);
    for (size_t i = first; i < end; ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        const float t = particles.agePercent[i] * 0.01f;
        float w[3], o[3];
        orbital(seed, t, w);
        offset(seed, t, o);
        IntegrateOrbitalStep(particles, i, frame, int((i - first) & 3), w, o, radial(t, SingleRandom<FRadial>(seed, kRadialStream)));
    }
}

// Integrals of one linear curve from 0 to t, lerped by r.
enum class IntegralForm
{
    kTwoConstants,
    kConstant,
    kPolynomial,
    kPiecewise,
};

template<IntegralForm F>
struct IntegralEvaluator
{
    explicit IntegralEvaluator(const MinMaxCurve& c) : low(c.minScalar), high(c.scalar)
    {
        if constexpr (F == IntegralForm::kPolynomial)
        {
            polynomial.Build(c);
            polynomial.Integrate();
        }
        else if constexpr (F == IntegralForm::kPiecewise)
        {
            built = piecewise.Build(c);
            piecewise.Integrate();
        }
    }
    float operator()(float t, float r) const
    {
        if constexpr (F == IntegralForm::kTwoConstants)
            return (low + r * (high - low)) * t;
        else if constexpr (F == IntegralForm::kConstant)
            return high * t;
        else if constexpr (F == IntegralForm::kPolynomial)
        {
            const float a = polynomial.min.EvaluateIntegral(t);
            return a + r * (polynomial.max.EvaluateIntegral(t) - a);
        }
        else
        {
            const float a = _mm_cvtss_f32(piecewise.min.EvaluateIntegral(math::Splat(t)));
            return a + r * (_mm_cvtss_f32(piecewise.max.EvaluateIntegral(math::Splat(t))) - a);
        }
    }

    float low, high;
    bool built = true;
    MinMaxTwoSegmentCubics polynomial;
    MinMaxSegmentedCubics piecewise;
};

template<IntegralForm F>
void IntegrateLinearVelocity(const VelocityModule& module, ParticleSystemParticles& particles, size_t first, size_t end, const Matrix3x3f& m)
{
    const MinMaxCurve* curves[3] = {&module.x, &module.y, &module.z};
    const IntegralEvaluator<F> integrals[3] = {IntegralEvaluator<F>(module.x), IntegralEvaluator<F>(module.y), IntegralEvaluator<F>(module.z)};
    if (!integrals[0].built || !integrals[1].built || !integrals[2].built)
        return;
    for (size_t i = first; i < end; ++i)
    {
        const float t = std::fmin(particles.agePercent[i], 100.0f) * 0.01f;
        const float inverse = particles.invStartLifetime[i];
        const float lifetime = inverse > 0.0f ? 1.0f / inverse : 0.0f;
        Rand generator(particles.randomSeed[i] + kLinearStream);
        float d[3], v[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const float r = ParticleRandomFloat(generator.Get());
            d[axis] = integrals[axis](t, r) * lifetime;
            v[axis] = curves[axis]->Evaluate(t, r);
        }
        for (int row = 0; row < 3; ++row)
        {
            particles.position[row][i] += m.Get(row, 0) * d[0] + m.Get(row, 1) * d[1] + m.Get(row, 2) * d[2];
            particles.animatedVelocity[row][i] += m.Get(row, 0) * v[0] + m.Get(row, 1) * v[1] + m.Get(row, 2) * v[2];
        }
    }
}

bool LinearModesDiffer(const VelocityModule& module)
{
    if (module.x.minMaxState == module.y.minMaxState && module.x.minMaxState == module.z.minMaxState)
        return false;
    ErrorString("Particle Velocity curves must all be in the same mode");
    return true;
}

using OrbitalKernel = void (*)(const VelocityModule&, ParticleSystemParticles&, size_t, size_t, const OrbitFrame&);

template<Form FOrbital, Form FOffset>
OrbitalKernel SelectRadialForm(Form radial)
{
    switch (radial)
    {
        case Form::TwoConstants: return &ApplyOrbitalVelocity<FOrbital, FOffset, Form::TwoConstants>;
        case Form::Constant: return &ApplyOrbitalVelocity<FOrbital, FOffset, Form::Constant>;
        case Form::OptimizedTwoCurves: return &ApplyOrbitalVelocity<FOrbital, FOffset, Form::OptimizedTwoCurves>;
        case Form::OptimizedCurve: return &ApplyOrbitalVelocity<FOrbital, FOffset, Form::OptimizedCurve>;
        default: return &ApplyOrbitalVelocity<FOrbital, FOffset, Form::GeneralCurve>;
    }
}

template<Form FOrbital>
OrbitalKernel SelectOffsetForm(Form offset, Form radial)
{
    switch (offset)
    {
        case Form::TwoConstants: return SelectRadialForm<FOrbital, Form::TwoConstants>(radial);
        case Form::Constant: return SelectRadialForm<FOrbital, Form::Constant>(radial);
        case Form::OptimizedTwoCurves: return SelectRadialForm<FOrbital, Form::OptimizedTwoCurves>(radial);
        case Form::OptimizedCurve: return SelectRadialForm<FOrbital, Form::OptimizedCurve>(radial);
        default: return SelectRadialForm<FOrbital, Form::GeneralCurve>(radial);
    }
}

OrbitalKernel SelectOrbitalKernel(Form orbital, Form offset, Form radial)
{
    switch (orbital)
    {
        case Form::TwoConstants: return SelectOffsetForm<Form::TwoConstants>(offset, radial);
        case Form::Constant: return SelectOffsetForm<Form::Constant>(offset, radial);
        case Form::OptimizedTwoCurves: return SelectOffsetForm<Form::OptimizedTwoCurves>(offset, radial);
        case Form::OptimizedCurve: return SelectOffsetForm<Form::OptimizedCurve>(offset, radial);
        default: return SelectOffsetForm<Form::GeneralCurve>(offset, radial);
    }
}
}

VelocityCurveForm SelectVelocityCurveForm(const MinMaxCurve& curve)
{
    if (curve.minMaxState == kMinMaxCurveTwoScalars)
        return Form::TwoConstants;
    if (curve.minMaxState == kMinMaxCurveScalar)
        return Form::Constant;
    if (curve.IsOptimized())
        return curve.minMaxState == kMinMaxCurveTwoCurves ? Form::OptimizedTwoCurves : Form::OptimizedCurve;
    return Form::GeneralCurve;
}

VelocityCurveForm SelectVelocityCurveForm(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    if (x.minMaxState != y.minMaxState || x.minMaxState != z.minMaxState)
        return Form::GeneralCurve;
    if (x.minMaxState == kMinMaxCurveTwoScalars)
        return Form::TwoConstants;
    if (x.minMaxState == kMinMaxCurveScalar)
        return Form::Constant;
    if (x.IsOptimized() && y.IsOptimized() && z.IsOptimized())
        return x.minMaxState == kMinMaxCurveTwoCurves ? Form::OptimizedTwoCurves : Form::OptimizedCurve;
    return Form::GeneralCurve;
}

void VelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first, size_t end,
    const float dt[4]) const
{
    if (LinearModesDiffer(*this) || first >= end)
        return;

    if (particles.UsesSpeedModifier())
    {
        switch (SelectVelocityCurveForm(speedModifier))
        {
            case Form::TwoConstants: EvaluateSpeedModifier<Form::TwoConstants>(speedModifier, particles, first, end); break;
            case Form::Constant: EvaluateSpeedModifier<Form::Constant>(speedModifier, particles, first, end); break;
            case Form::OptimizedTwoCurves: EvaluateSpeedModifier<Form::OptimizedTwoCurves>(speedModifier, particles, first, end); break;
            case Form::OptimizedCurve: EvaluateSpeedModifier<Form::OptimizedCurve>(speedModifier, particles, first, end); break;
            default: EvaluateSpeedModifier<Form::GeneralCurve>(speedModifier, particles, first, end); break;
        }
    }

    if (x.scalar != 0.0f || y.scalar != 0.0f || z.scalar != 0.0f || IsRandomMode(x.minMaxState))
    {
        const Matrix3x3f m = GetModuleToSimulationMatrix(settings, state, inWorldSpace);
        switch (SelectVelocityCurveForm(x, y, z))
        {
            case Form::TwoConstants: ApplyLinearVelocity<Form::TwoConstants>(*this, particles, first, end, m); break;
            case Form::Constant: ApplyLinearVelocity<Form::Constant>(*this, particles, first, end, m); break;
            case Form::OptimizedTwoCurves: ApplyLinearVelocity<Form::OptimizedTwoCurves>(*this, particles, first, end, m); break;
            case Form::OptimizedCurve: ApplyLinearVelocity<Form::OptimizedCurve>(*this, particles, first, end, m); break;
            default: ApplyLinearVelocity<Form::GeneralCurve>(*this, particles, first, end, m); break;
        }
    }

    // The offsets alone move nothing.
    if (orbitalX.scalar == 0.0f && orbitalY.scalar == 0.0f && orbitalZ.scalar == 0.0f && radial.scalar == 0.0f && !IsRandomMode(orbitalX.minMaxState) &&
        !IsRandomMode(radial.minMaxState))
        return;
    OrbitFrame frame;
    GetSimulationToLocalMatrices(settings, state, frame.localToSimulation, frame.simulationToLocal);
    frame.usesSpeedModifier = particles.UsesSpeedModifier();
    for (int lane = 0; lane < 4; ++lane)
    {
        frame.dt[lane] = dt[lane];
        frame.inverseDt[lane] = dt[lane] > 0.000001f ? 1.0f / dt[lane] : 0.0f;
    }
    const OrbitalKernel kernel = SelectOrbitalKernel(SelectVelocityCurveForm(orbitalX, orbitalY, orbitalZ),
        SelectVelocityCurveForm(orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ), SelectVelocityCurveForm(radial));
    kernel(*this, particles, first, end, frame);
}

void VelocityModule::UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& particles, size_t first,
    size_t end) const
{
    if (LinearModesDiffer(*this) || first >= end)
        return;
    const Matrix3x3f m = GetModuleToSimulationMatrix(settings, state, inWorldSpace);
    if (x.minMaxState == kMinMaxCurveTwoScalars)
        IntegrateLinearVelocity<IntegralForm::kTwoConstants>(*this, particles, first, end, m);
    else if (x.minMaxState == kMinMaxCurveScalar)
        IntegrateLinearVelocity<IntegralForm::kConstant>(*this, particles, first, end, m);
    else if (x.IsOptimized() && y.IsOptimized() && z.IsOptimized())
        IntegrateLinearVelocity<IntegralForm::kPolynomial>(*this, particles, first, end, m);
    else
        IntegrateLinearVelocity<IntegralForm::kPiecewise>(*this, particles, first, end, m);
}

void VelocityModule::CalculateProceduralBounds(Vector3f& outMin, Vector3f& outMax, const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    outMin = outMax = Vector3f(0.0f, 0.0f, 0.0f);
    if (LinearModesDiffer(*this))
        return;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    MinMaxAABB box;
    for (int axis = 0; axis < 3; ++axis)
    {
        Vector2f range;
        curves[axis]->FindIntegralRange(range);
        box.m_Min[axis] = range.x * maxLifetime;
        box.m_Max[axis] = range.y * maxLifetime;
    }
    if (inWorldSpace)
    {
        // A displacement turns with the system but does not move with it.
        Matrix4x4f rotation = worldToLocal;
        for (int row = 0; row < 3; ++row)
            rotation.Get(row, 3) = 0.0f;
        MinMaxAABB turned;
        TransformMinMaxAABB(box, rotation, turned);
        box = turned;
    }
    outMin = box.m_Min;
    outMax = box.m_Max;
}
