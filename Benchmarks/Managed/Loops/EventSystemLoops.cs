// The event system's hot paths from scripts: the loops behind the event-system rows of
// kestu_bench_managed.
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    public class BenchPointerPressReceiver : MonoBehaviour, PointerPressReceiver
    {
        public static int heard;

        public void HandlePointerPress(PointerEventArgs args)
        {
            heard++;
        }
    }

    // A component of no receiver kind beside the receiver.
    public class BenchCompanion : MonoBehaviour
    {
    }

    // Appends its share of prepared hits, in a scrambled order.
    public class BenchRaycaster : UIRaycaster
    {
        public RaycastResult[] hits;

        public override Camera raycastCamera
        {
            get { return null; }
        }

        public override void Cast(PointerEventArgs pointerArgs, List<RaycastResult> results)
        {
            for (int i = 0; i < hits.Length; i++)
            {
                RaycastResult hit = hits[i];
                hit.hitIndex = results.Count;
                results.Add(hit);
            }
        }
    }

    public struct KeyedRecord
    {
        public int key;
        public RaycastResult hit;
    }

    public static partial class ManagedLoops
    {
        const int kCastHits = 64;
        static GameObject s_PressTarget;
        static PointerPressReceiver s_PressReceiver;
        static PointerEventArgs s_PointerArgs;
        static EventSystem s_EventSystem;
        static readonly List<RaycastResult> s_CastHits = new List<RaycastResult>(kCastHits);
        static readonly KeyedRecord[] s_Unsorted = new KeyedRecord[kCastHits];
        static readonly List<KeyedRecord> s_Keyed = new List<KeyedRecord>(kCastHits);
        static readonly System.Comparison<KeyedRecord> s_ByKey = (a, b) => a.key.CompareTo(b.key);
        static readonly BenchRaycaster[] s_BenchRaycasters = new BenchRaycaster[2];

        // A target of three components (its transform, a companion and one press receiver); an
        // event system with two raycasters of 32 hits each, their orders, depths and distances
        // scrambled; the same 64 records with an integer key for the anchor.
        public static void PrepareEventSystem()
        {
            s_PressTarget = new GameObject("Pressed");
            s_PressTarget.AddComponent<BenchCompanion>();
            s_PressReceiver = s_PressTarget.AddComponent<BenchPointerPressReceiver>();
            var systemObject = new GameObject("EventSystem");
            s_EventSystem = systemObject.AddComponent<EventSystem>();
            s_PointerArgs = new PointerEventArgs(s_EventSystem);
            ExecuteEvents.Execute(s_PressTarget, s_PointerArgs, ExecuteEvents.PointerPress);

            for (int r = 0; r < 2; r++)
            {
                BenchRaycaster raycaster = new GameObject("Raycaster").AddComponent<BenchRaycaster>();
                s_BenchRaycasters[r] = raycaster;
                raycaster.hits = new RaycastResult[kCastHits / 2];
                for (int i = 0; i < raycaster.hits.Length; i++)
                {
                    int scrambled = (i * 37 + r * 11) % 29;
                    raycaster.hits[i] = new RaycastResult
                    {
                        m_GameObject = raycaster.gameObject, raycaster = raycaster, hitSortingOrder = scrambled % 3, hitDepth = scrambled % 5,
                        hitDistance = scrambled * 0.25f,
                    };
                    s_Unsorted[r * raycaster.hits.Length + i] = new KeyedRecord {key = scrambled, hit = raycaster.hits[i]};
                }
            }
            s_EventSystem.CastAll(s_PointerArgs, s_CastHits);
            KeyedSort(1);
        }

        // A pointer kind to the target: the receiver is found among the components and called.
        public static int SendPointerPress(int count)
        {
            GameObject target = s_PressTarget;
            PointerEventArgs args = s_PointerArgs;
            int handled = 0;
            for (int i = 0; i < count; i++)
                handled += ExecuteEvents.Execute(target, args, ExecuteEvents.PointerPress) ? 1 : 0;
            return handled;
        }

        // The anchor: the cached receiver called through its interface.
        public static int DirectPointerPress(int count)
        {
            PointerPressReceiver receiver = s_PressReceiver;
            PointerEventArgs args = s_PointerArgs;
            for (int i = 0; i < count; i++)
                receiver.HandlePointerPress(args);
            return count;
        }

        // Every raycaster's hits gathered and sorted by the hit order.
        public static int CastAllSorted(int count)
        {
            for (int i = 0; i < count; i++)
                s_EventSystem.CastAll(s_PointerArgs, s_CastHits);
            return s_CastHits.Count;
        }

        // The anchor: the same number of records gathered and sorted by an integer key.
        public static int KeyedSort(int count)
        {
            for (int i = 0; i < count; i++)
            {
                s_Keyed.Clear();
                for (int h = 0; h < s_Unsorted.Length; h++)
                    s_Keyed.Add(s_Unsorted[h]);
                s_Keyed.Sort(s_ByKey);
            }
            return s_Keyed.Count;
        }
    }
}
