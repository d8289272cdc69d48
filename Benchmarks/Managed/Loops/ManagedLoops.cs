// The managed side of kestu_bench_managed: each loop runs its member count times and returns a
// checksum, so the JIT keeps the work; the native side calls it through an unmanaged thunk.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using KestuEngine;
using Object = KestuEngine.Object;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        // Registered by the benchmark: value + 1.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddOne(int value);

        [MethodImpl(MethodImplOptions.NoInlining)]
        static int ManagedAddOne(int value)
        {
            return value + 1;
        }

        static Object[] s_Objects;
        static GameObject s_GameObject;
        static Component s_Component;
        static List<Transform> s_Transforms = new List<Transform>(64);

        // A live wrapper, a destroyed one, a component and null, compared in turn.
        public static void Prepare(GameObject gameObject, GameObject destroyed)
        {
            s_GameObject = gameObject;
            s_Component = gameObject.transform;
            s_Objects = new Object[] {gameObject, destroyed, s_Component, null};
        }

        public static int InternalCalls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum = AddOne(sum);
            return sum;
        }

        public static int ManagedCalls(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum = ManagedAddOne(sum);
            return sum;
        }

        public static int EqualsNull(int count)
        {
            Object[] objects = s_Objects;
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if (objects[i & 3] == null)
                    found++;
            }
            return found;
        }

        public static int ReferenceEqualsNull(int count)
        {
            Object[] objects = s_Objects;
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if (ReferenceEquals(objects[i & 3], null))
                    found++;
            }
            return found;
        }

        public static int GetComponentT(int count)
        {
            GameObject gameObject = s_GameObject;
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.GetComponent<Transform>() != null)
                    found++;
            }
            return found;
        }

        public static int GetComponentByType(int count)
        {
            GameObject gameObject = s_GameObject;
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)gameObject.GetComponent(typeof(Transform)) != null)
                    found++;
            }
            return found;
        }

        public static int ComponentTransform(int count)
        {
            Component component = s_Component;
            int found = 0;
            for (int i = 0; i < count; i++)
            {
                if ((object)component.transform != null)
                    found++;
            }
            return found;
        }

        public static int GetComponentsInChildrenList(int count)
        {
            GameObject gameObject = s_GameObject;
            for (int i = 0; i < count; i++)
                gameObject.GetComponentsInChildren<Transform>(true, s_Transforms);
            return s_Transforms.Count;
        }
    }
}
