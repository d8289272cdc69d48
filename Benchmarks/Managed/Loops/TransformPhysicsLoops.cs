// Transform, rect transform and 2D physics members from scripts: the loops behind the transform
// and physics rows of kestu_bench_managed.
using KestuEngine;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        static Transform s_Transform;
        static RectTransform s_Rect;
        static Rigidbody2D s_Body;
        static RaycastHit2D[] s_Hits = new RaycastHit2D[4];
        static ContactFilter2D s_Filter;

        // A plain transform, a rect transform, and a kinematic body with a box in the 2D world
        // (the box sits 2 units along +x of the origin, where the rays start).
        public static void PrepareTransformsAndPhysics(GameObject plain, GameObject rect)
        {
            s_Transform = plain.transform;
            s_Rect = (RectTransform)rect.transform;
            var body = new GameObject("Body");
            body.transform.position = new Vector3(2f, 0f, 0f);
            s_Body = body.AddComponent<Rigidbody2D>();
            s_Body.bodyType = RigidbodyType2D.Kinematic;
            body.AddComponent<BoxCollider2D>();
            s_Filter = ContactFilter2D.CreateLegacyFilter(Physics2D.DefaultRaycastLayers, float.NegativeInfinity, float.PositiveInfinity);
        }

        public static int TransformGetPosition(int count)
        {
            Transform transform = s_Transform;
            float sum = 0f;
            for (int i = 0; i < count; i++)
                sum += transform.position.x;
            return (int)sum;
        }

        public static int TransformSetPosition(int count)
        {
            Transform transform = s_Transform;
            for (int i = 0; i < count; i++)
                transform.position = new Vector3(i & 7, 0f, 0f);
            return count;
        }

        public static int Translate(int count)
        {
            Transform transform = s_Transform;
            var step = new Vector3(0.001f, 0f, 0f);
            for (int i = 0; i < count; i++)
                transform.Translate(step);
            return count;
        }

        public static int RectSetOffsetMin(int count)
        {
            RectTransform rect = s_Rect;
            for (int i = 0; i < count; i++)
                rect.offsetMin = new Vector2(i & 7, 0f);
            return count;
        }

        public static int Rigidbody2DMovePosition(int count)
        {
            Rigidbody2D body = s_Body;
            for (int i = 0; i < count; i++)
                body.MovePosition(new Vector2(2f, i & 7));
            return count;
        }

        // The legacy form builds its filter (one settings read) on every call.
        public static int Physics2DRaycastLegacy(int count)
        {
            int hits = 0;
            var direction = new Vector2(1f, 0f);
            for (int i = 0; i < count; i++)
                hits += Physics2D.Raycast(Vector2.zero, direction, 10f, Physics2D.DefaultRaycastLayers).distance > 0f ? 1 : 0;
            return hits;
        }

        public static int Physics2DRaycastFilter(int count)
        {
            int hits = 0;
            var direction = new Vector2(1f, 0f);
            PhysicsScene2D scene = Physics2D.defaultPhysicsScene;
            for (int i = 0; i < count; i++)
                hits += scene.Raycast(Vector2.zero, direction, 10f, s_Filter).distance > 0f ? 1 : 0;
            return hits;
        }

        public static int Physics2DRaycastNonAlloc(int count)
        {
            int hits = 0;
            var direction = new Vector2(1f, 0f);
            for (int i = 0; i < count; i++)
                hits += Physics2D.Raycast(Vector2.zero, direction, s_Filter, s_Hits, 10f);
            return hits;
        }

        public static int GetRayIntersectionNonAlloc(int count)
        {
            int hits = 0;
            var ray = new Ray(new Vector3(2f, 0f, -10f), new Vector3(0f, 0f, 1f));
            for (int i = 0; i < count; i++)
                hits += Physics2D.GetRayIntersectionNonAlloc(ray, s_Hits, 20f);
            return hits;
        }
    }
}
