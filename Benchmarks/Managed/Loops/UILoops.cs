// Text layout, the canvas UI's helpers and the vertex streams from scripts: the loops behind the
// UI rows of kestu_bench_managed (the text and canvas bodies are the test host's fakes).
using System.Collections.Generic;
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    public interface IBenchPressHandler : IEventSystemHandler
    {
        void OnPress(EventArgsBase eventData);
    }

    public class BenchPressHandler : MonoBehaviour, IBenchPressHandler
    {
        public static int heard;

        public void OnPress(EventArgsBase eventData)
        {
            heard++;
        }
    }

    public static partial class ManagedLoops
    {
        static TextGenerator s_Generator;
        static TextGenerationSettings s_TextSettings;
        static readonly object[] s_SetItems = new object[16];
        static IndexedSet<object> s_IndexedSet;
        static HashSet<object> s_HashSet;
        static List<object> s_SetList;
        static readonly object s_Passing = new object();
        static RecyclePool<List<int>> s_ListPool;
        static GameObject s_EventTarget;
        static IBenchPressHandler s_DirectHandler;
        static readonly EventArgsBase s_EventData = new EventArgsBase();
        static readonly ExecuteEvents.EventFunction<IBenchPressHandler> s_Press = (handler, data) => handler.OnPress(data);
        static List<UIVertex> s_Quad;
        static List<Vector3> s_Positions, s_Normals;
        static List<Color32> s_Colors;
        static List<Vector2> s_Uv0, s_Uv1, s_Uv2, s_Uv3;
        static List<Vector4> s_Tangents;
        static List<int> s_Indices;

        // A generator laid out once with a dynamic font; sets of 16 items; a pool; a game object
        // with one press handler; a quad of four vertices and its attribute lists.
        public static void PrepareUI(Font font)
        {
            s_Generator = new TextGenerator();
            s_TextSettings = new TextGenerationSettings
            {
                font = font, color = Color.white, lineSpacing = 1f, scaleFactor = 1f, extents = new Vector2(200f, 40f), pivot = new Vector2(0.5f, 0.5f),
            };
            s_Generator.Populate("Score 1200", s_TextSettings);

            s_IndexedSet = new IndexedSet<object>();
            s_HashSet = new HashSet<object>();
            s_SetList = new List<object>(32);
            for (int i = 0; i < s_SetItems.Length; i++)
            {
                s_SetItems[i] = new object();
                s_IndexedSet.Add(s_SetItems[i]);
                s_HashSet.Add(s_SetItems[i]);
                s_SetList.Add(s_SetItems[i]);
            }
            s_ListPool = new RecyclePool<List<int>>(null, list => list.Clear());
            s_ListPool.Release(s_ListPool.Get());

            s_EventTarget = new GameObject("Pressed");
            s_DirectHandler = s_EventTarget.AddComponent<BenchPressHandler>();
            ExecuteEvents.Execute(s_EventTarget, s_EventData, s_Press);

            s_Quad = new List<UIVertex>(4);
            for (int i = 0; i < 4; i++)
            {
                UIVertex vertex = UIVertex.simpleVertex;
                vertex.position = new Vector3(i & 1, i >> 1, 0f);
                vertex.uv0 = new Vector2(i & 1, i >> 1);
                s_Quad.Add(vertex);
            }
            s_Positions = new List<Vector3>(4);
            s_Normals = new List<Vector3>(4);
            s_Colors = new List<Color32>(4);
            s_Uv0 = new List<Vector2>(4);
            s_Uv1 = new List<Vector2>(4);
            s_Uv2 = new List<Vector2>(4);
            s_Uv3 = new List<Vector2>(4);
            s_Tangents = new List<Vector4>(4);
            s_Indices = new List<int>(4);
        }

        // The same text and settings: the cache answers without a native call.
        public static int TextPopulateCached(int count)
        {
            TextGenerator generator = s_Generator;
            int laidOut = 0;
            for (int i = 0; i < count; i++)
                laidOut += generator.Populate("Score 1200", s_TextSettings) ? 1 : 0;
            return laidOut;
        }

        public static int TextPopulateAlways(int count)
        {
            TextGenerator generator = s_Generator;
            int failed = 0;
            for (int i = 0; i < count; i++)
                failed += (int)generator.PopulateAlways("Score 1200", s_TextSettings);
            return count - failed;
        }

        // One item in and out of a set of 16.
        public static int IndexedSetAddRemove(int count)
        {
            IndexedSet<object> set = s_IndexedSet;
            object item = s_Passing;
            for (int i = 0; i < count; i++)
            {
                set.Add(item);
                set.Remove(item);
            }
            return set.Count;
        }

        public static int HashSetAndListAddRemove(int count)
        {
            HashSet<object> hash = s_HashSet;
            List<object> list = s_SetList;
            object item = s_Passing;
            for (int i = 0; i < count; i++)
            {
                hash.Add(item);
                list.Add(item);
                hash.Remove(item);
                list.Remove(item);
            }
            return hash.Count + list.Count;
        }

        public static int RecyclePoolGetRelease(int count)
        {
            RecyclePool<List<int>> pool = s_ListPool;
            int sum = 0;
            for (int i = 0; i < count; i++)
            {
                List<int> list = pool.Get();
                sum += list.Capacity;
                pool.Release(list);
            }
            return sum;
        }

        public static int NewList(int count)
        {
            int sum = 0;
            for (int i = 0; i < count; i++)
                sum += new List<int>().Capacity;
            return sum;
        }

        public static int ExecuteEventsExecute(int count)
        {
            GameObject target = s_EventTarget;
            int handled = 0;
            for (int i = 0; i < count; i++)
                handled += ExecuteEvents.Execute(target, s_EventData, s_Press) ? 1 : 0;
            return handled;
        }

        public static int DirectHandlerCall(int count)
        {
            IBenchPressHandler handler = s_DirectHandler;
            for (int i = 0; i < count; i++)
                s_Press(handler, s_EventData);
            return count;
        }

        // One quad's streams, as a graphic rebuilds them: eight attribute lists and the indices.
        public static int SplitUIVertexStreams(int count)
        {
            for (int i = 0; i < count; i++)
                CanvasRenderer.SplitUIVertexStreams(s_Quad, s_Positions, s_Colors, s_Uv0, s_Uv1, s_Uv2, s_Uv3, s_Normals, s_Tangents, s_Indices);
            return s_Indices.Count;
        }

        // The same lists filled vertex by vertex in C#.
        public static int SplitUIVertexStreamsManaged(int count)
        {
            List<UIVertex> quad = s_Quad;
            for (int i = 0; i < count; i++)
            {
                s_Positions.Clear(); s_Colors.Clear(); s_Uv0.Clear(); s_Uv1.Clear(); s_Uv2.Clear(); s_Uv3.Clear();
                s_Normals.Clear(); s_Tangents.Clear(); s_Indices.Clear();
                for (int v = 0; v < quad.Count; v++)
                {
                    UIVertex vertex = quad[v];
                    s_Positions.Add(vertex.position);
                    s_Colors.Add(vertex.color);
                    s_Uv0.Add(vertex.uv0);
                    s_Uv1.Add(vertex.uv1);
                    s_Uv2.Add(vertex.uv2);
                    s_Uv3.Add(vertex.uv3);
                    s_Normals.Add(vertex.normal);
                    s_Tangents.Add(vertex.tangent);
                    s_Indices.Add(v);
                }
            }
            return s_Indices.Count;
        }
    }
}
