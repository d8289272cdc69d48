// The managed side of kestu_bench_game_balls: each loop runs its operation count times and
// returns a checksum; the native side calls it through an unmanaged thunk.
using System;
using System.Reflection;
using KestuEngine;

namespace GameBallsBench
{
    public class EmptyFixedUpdate : MonoBehaviour
    {
        public int calls;

        void FixedUpdate()
        {
            calls++;
        }
    }

    public static class GameBallsLoops
    {
        const int Balls = 200;
        static BallPool s_Pool;
        static Ball[] s_Balls;
        static Action[] s_BallSteps;
        static Action[] s_EmptySteps;

        static Action Updater(object target, Type type)
        {
            MethodInfo update = type.GetMethod("FixedUpdate", BindingFlags.NonPublic | BindingFlags.Instance);
            return (Action)Delegate.CreateDelegate(typeof(Action), target, update);
        }

        // 200 live balls, each with two pending records of targets it faces whose contact time
        // lies far ahead: every step walks both (the second waits behind the first).
        public static int Prepare(int unused)
        {
            GameClock.FixedTime = 10.0;
            var clock = ScriptableObject.CreateInstance<MusicClock>();
            var prefabObject = new GameObject("Ball");
            prefabObject.AddComponent<Rigidbody2D>().bodyType = RigidbodyType2D.Kinematic;
            Ball prefab = prefabObject.AddComponent<Ball>();
            prefab.enabled = false;
            var holder = new GameObject("balls");
            holder.SetActive(false);
            s_Pool = holder.AddComponent<BallPool>();
            s_Pool.prefab = prefab;
            s_Pool.clock = clock;
            holder.SetActive(true);
            BallTarget above = new GameObject("above").AddComponent<BallTarget>();
            above.transform.position = new Vector3(0.5f, 0.5f, 0f);
            BallTarget right = new GameObject("right").AddComponent<BallTarget>();
            right.transform.position = new Vector3(1f, 0f, 0f);

            s_Balls = new Ball[Balls];
            s_BallSteps = new Action[Balls];
            s_EmptySteps = new Action[Balls];
            for (int i = 0; i < Balls; i++)
            {
                Ball ball = s_Pool.Spawn(1, new Vector2(0.5f, 0f));
                foreach (BallTarget target in new[] {above, right})
                {
                    int slot = ball.tail;
                    ball.hitRecords[slot].owner = ball;
                    ball.hitRecords[slot].target = target;
                    ball.hitRecords[slot].clock = clock;
                    ball.UpdateHitRecord(slot, new Vector2(0.5f, 0f), 1e9);
                    ball.tail = slot + 1;
                }
                s_Balls[i] = ball;
                s_BallSteps[i] = Updater(ball, typeof(Ball));
                s_EmptySteps[i] = Updater(new GameObject("empty").AddComponent<EmptyFixedUpdate>(), typeof(EmptyFixedUpdate));
            }
            return s_Balls[Balls - 1].PendingHitCount == 2 ? 0 : 1;
        }

        public static int BallSteps(int count)
        {
            for (int step = 0; step < count; step++)
            {
                for (int i = 0; i < Balls; i++)
                    s_BallSteps[i]();
            }
            return s_Balls[0].PendingHitCount;
        }

        public static int EmptySteps(int count)
        {
            for (int step = 0; step < count; step++)
            {
                for (int i = 0; i < Balls; i++)
                    s_EmptySteps[i]();
            }
            return count;
        }

        public static int PoolSpawns(int count)
        {
            var point = new Vector2(5f, 5f);
            for (int i = 0; i < count; i++)
                s_Pool.Spawn(1, point).Despawn();
            return count;
        }

        public static int InstantiateDestroy(int count)
        {
            GameObject prefab = s_Pool.prefab.gameObject;
            for (int i = 0; i < count; i++)
            {
                var ball = (GameObject)KestuEngine.Object.Instantiate(prefab, new Vector3(5f, 5f, 0f), Quaternion.identity);
                KestuEngine.Object.DestroyImmediate(ball);
            }
            return count;
        }
    }
}
