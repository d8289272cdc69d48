// The managed side of kestu_bench_imgui: OnGUI behaviours that ask for control IDs, and the
// plain C# loops they are measured against. Each loop runs its operation count times and returns
// a checksum; the native side calls it through an unmanaged thunk.
using System.Collections.Generic;
using KestuEngine;

namespace IMGUIBench
{
    public class IDAsker : MonoBehaviour
    {
        public int count = 50;
        public int sum;

        public void OnGUI()
        {
            for (int i = 0; i < count; ++i)
                sum += GUIUtility.GetControlID(i, FocusType.Passive);
        }
    }

    public static class IMGUILoops
    {
        public const int kAskers = 20;
        public const int kLongList = 1000;

        static IDAsker[] s_Askers;
        static IDAsker s_LongAsker;
        static readonly Dictionary<int, int> s_IDs = new Dictionary<int, int>();

        // Twenty behaviours asking 50 IDs each, with automatic layout; one asking 1,000 without.
        public static int Prepare(int unused)
        {
            s_Askers = new IDAsker[kAskers];
            for (int i = 0; i < kAskers; ++i)
                s_Askers[i] = new GameObject("asker" + i).AddComponent<IDAsker>();
            s_LongAsker = new GameObject("long").AddComponent<IDAsker>();
            s_LongAsker.count = kLongList;
            s_LongAsker.useGUILayout = false;
            for (int i = 0; i < kLongList; ++i)
                s_IDs[i] = i + 1;
            return 0;
        }

        // 0: the twenty askers take events, 1: the long one.
        public static int Select(int which)
        {
            foreach (IDAsker asker in s_Askers)
                asker.enabled = which == 0;
            s_LongAsker.enabled = which == 1;
            return 0;
        }

        // The twenty OnGUI methods called directly, twice each, as a dispatch calls them (its
        // layout pass and the event's own).
        public static int DirectCalls(int count)
        {
            int sum = 0;
            for (int n = 0; n < count; ++n)
            {
                for (int i = 0; i < kAskers; ++i)
                {
                    s_Askers[i].OnGUI();
                    s_Askers[i].OnGUI();
                }
                sum += s_Askers[0].sum;
            }
            return sum;
        }

        // The 1,000 hints looked up in a dictionary of their IDs, count times.
        public static int DictionaryLookups(int count)
        {
            int sum = 0;
            for (int n = 0; n < count; ++n)
            {
                for (int i = 0; i < kLongList; ++i)
                {
                    int id;
                    if (s_IDs.TryGetValue(i, out id))
                        sum += id;
                }
            }
            return sum;
        }
    }
}
