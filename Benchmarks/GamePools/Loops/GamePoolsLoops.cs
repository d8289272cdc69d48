// The managed side of kestu_bench_game_pools: each loop runs its operation count times and
// returns a checksum; the native side calls it through an unmanaged thunk.
using System;
using System.Reflection;
using KestuEngine;

namespace GamePoolsBench
{
    public struct BenchSpawn : IPoolParameters
    {
        public Vector2 Position { get { return new Vector2(1f, 2f); } }
        public Transform Parent { get { return null; } }
    }

    public class BenchItem : PooledItem<BenchItem>
    {
    }

    public class BenchPool : PrefabPool<BenchPool, BenchItem, BenchSpawn>
    {
    }

    public static class GamePoolsLoops
    {
        static BenchPool s_Pool;
        static SoundPool s_Sounds;
        static SoundClip s_Sound;
        static AudioSource s_Direct;
        static KeyedObjectTable s_Table;
        static Action s_SoundsUpdate;
        static Action s_TableUpdate;
        static readonly Action s_Empty = Nothing;

        // The clip comes from the native side by instance id.
        public static int Prepare(int clipInstanceID)
        {
            MethodInfo find = typeof(KestuEngine.Object).GetMethod("FindObjectFromInstanceID", BindingFlags.NonPublic | BindingFlags.Static);
            var clip = (AudioClip)find.Invoke(null, new object[] {clipInstanceID});

            var item = new GameObject("Item").AddComponent<BenchItem>();
            s_Pool = new GameObject("pool").AddComponent<BenchPool>();
            s_Pool.prefab = item;

            var player = new GameObject("Player");
            player.AddComponent<AudioSource>();
            var holder = new GameObject("sounds");
            holder.SetActive(false);
            s_Sounds = holder.AddComponent<SoundPool>();
            s_Sounds.prefab = player.AddComponent<SoundPlayer>();
            s_Sounds.musicClock = ScriptableObject.CreateInstance<MusicClock>();
            holder.SetActive(true);
            s_Sound = ScriptableObject.CreateInstance<SoundClip>();
            s_Sound.clip = clip;
            s_Direct = new GameObject("direct").AddComponent<AudioSource>();
            s_Direct.clip = clip;

            s_Table = new GameObject("effects").AddComponent<KeyedObjectTable>();
            Transform owner = new GameObject("owner").transform;
            s_Table.Register(owner, new GameObject("Sparks").AddComponent<ParticleSystem>());
            s_Table.Schedule(owner, 1e9);
            s_Sounds.PlayAtDspTime(s_Sound, 1e6, 1f);
            s_SoundsUpdate = Updater(s_Sounds, typeof(TimedReturnPool<SoundPool, SoundPlayer, SoundRequest>));
            s_TableUpdate = Updater(s_Table, typeof(KeyedObjectTable));
            return clip != null ? 0 : 1;
        }

        static Action Updater(object target, Type type)
        {
            MethodInfo update = type.GetMethod("Update", BindingFlags.NonPublic | BindingFlags.Instance);
            return (Action)Delegate.CreateDelegate(typeof(Action), target, update);
        }

        public static int PoolGetRelease(int count)
        {
            var spawn = new BenchSpawn();
            for (int i = 0; i < count; i++)
            {
                BenchItem item = s_Pool.Get(spawn);
                s_Pool.Release(item);
            }
            return count;
        }

        public static int InstantiateDestroy(int count)
        {
            GameObject prefab = s_Pool.prefab.gameObject;
            for (int i = 0; i < count; i++)
            {
                var item = (GameObject)KestuEngine.Object.Instantiate(prefab, new Vector3(1f, 2f, 0f), Quaternion.identity);
                KestuEngine.Object.DestroyImmediate(item);
            }
            return count;
        }

        // Sounds at distinct times a second ahead; the native side lets them end and come back
        // between runs.
        public static int PlayAtDspTime(int count)
        {
            double t = AudioSettings.dspTime + 1.0;
            for (int i = 0; i < count; i++)
                s_Sounds.PlayAtDspTime(s_Sound, t + i / 48000.0, 1f);
            return s_Sounds.ScheduledCount;
        }

        public static int PlayScheduled(int count)
        {
            double t = AudioSettings.dspTime + 1.0;
            for (int i = 0; i < count; i++)
                s_Direct.PlayScheduled(t + i / 48000.0);
            s_Direct.Stop();
            return count;
        }

        public static int UpdatesWithNothingDue(int count)
        {
            for (int i = 0; i < count; i++)
            {
                s_SoundsUpdate();
                s_TableUpdate();
            }
            return count;
        }

        // The anchor of the updates: two calls of an empty method through the same kind of
        // delegate.
        public static int EmptyUpdates(int count)
        {
            for (int i = 0; i < count; i++)
            {
                s_Empty();
                s_Empty();
            }
            return count;
        }

        static void Nothing() {}
    }
}
