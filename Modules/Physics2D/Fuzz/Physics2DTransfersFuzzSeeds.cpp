// Writes the seed corpus of the 2D physics transfers fuzz target: the settings', the rigid
// body's, the three colliders' and the physics material's own type trees and data (defaults and changed values), in both
// byte orders, read with and without the layout reader.
// Usage: kestu_fuzz_physics2d_transfers_seeds <corpus folder>
#include <cstdio>
#include <string>
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/CircleCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/FuzzSeeds.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    const std::string folder = argv[1];
    bool ok = true;
    for (uint8_t options = 0; options < 4 && ok; ++options)
    {
        Physics2DSettings* settings = ProduceObject<Physics2DSettings>();
        ok = WriteTreeAndDataSeed(folder + "/settings" + std::to_string(options), *settings, options);
        settings->m_Gravity = Vector2f(1.0f, -20.0f);
        settings->m_LayerCollisionMatrix.resize_initialized(5);
        settings->m_JobOptions.m_NewContactsPerJob = 0;
        ok = ok && WriteTreeAndDataSeed(folder + "/settings_changed" + std::to_string(options), *settings, options);
        DestroySingleObject(settings);

        Rigidbody2D* body = ProduceObject<Rigidbody2D>();
        body->Reset();
        ok = ok && WriteTreeAndDataSeed(folder + "/rigidbody" + std::to_string(options), *body, uint8_t(options | 4));
        body->m_BodyType = 3;
        body->m_Interpolate = 2;
        body->m_Constraints = 7;
        ok = ok && WriteTreeAndDataSeed(folder + "/rigidbody_changed" + std::to_string(options), *body, uint8_t(options | 4));
        DestroySingleObject(body);

        CircleCollider2D* circle = ProduceObject<CircleCollider2D>();
        circle->Reset();
        ok = ok && WriteTreeAndDataSeed(folder + "/circle" + std::to_string(options), *circle, uint8_t(options | 8));
        DestroySingleObject(circle);
        BoxCollider2D* box = ProduceObject<BoxCollider2D>();
        box->Reset();
        box->m_EdgeRadius = 0.5f;
        ok = ok && WriteTreeAndDataSeed(folder + "/box" + std::to_string(options), *box, uint8_t(options | 16));
        DestroySingleObject(box);
        PolygonCollider2D* polygon = ProduceObject<PolygonCollider2D>();
        polygon->Reset();
        const Vector2f triangle[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
        polygon->m_Points.SetPathCount(2);
        polygon->m_Points.SetPath(0, triangle, 3);
        polygon->m_Points.SetPath(1, triangle, 3);
        ok = ok && WriteTreeAndDataSeed(folder + "/polygon" + std::to_string(options), *polygon, uint8_t(options | 24));
        DestroySingleObject(polygon);
        PhysicsMaterial2D* material = ProduceObject<PhysicsMaterial2D>();
        material->Reset();
        material->SetName("Bouncy");
        ok = ok && WriteTreeAndDataSeed(folder + "/material" + std::to_string(options), *material, uint8_t(options | 32));
        DestroySingleObject(material);
    }
    RuntimeCleanup();
    if (!ok)
        fprintf(stderr, "could not write the seeds\n");
    return ok ? 0 : 1;
}
