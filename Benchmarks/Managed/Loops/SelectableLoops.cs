// The selectable's navigation search from scripts: the loops behind the navigation row of
// kestu_bench_managed.
using KestuEngine;
using KestuEngine.UI;

namespace KestuBench
{
    public static partial class ManagedLoops
    {
        const int kNavigationCandidates = 200;
        static Selectable s_NavigationStart;
        static readonly Vector3[] s_CandidateCentres = new Vector3[kNavigationCandidates];
        static Vector3 s_NavigationEdge;

        // 200 selectables on a 20 x 10 grid of 120-unit cells to the right of a start control
        // at the origin; the anchor holds their world centres and the start's edge point.
        public static void PrepareNavigation()
        {
            s_NavigationStart = NewNavigable("Start", Vector3.zero);
            for (int i = 0; i < kNavigationCandidates; i++)
            {
                var centre = new Vector3(200f + (i % 20) * 120f, ((i / 20) - 4.5f) * 120f, 0f);
                NewNavigable("Candidate", centre);
                s_CandidateCentres[i] = centre;
            }
            s_NavigationEdge = new Vector3(50f, 0f, 0f);
        }

        static Selectable NewNavigable(string name, Vector3 position)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            var rect = (RectTransform)gameObject.transform;
            rect.sizeDelta = new Vector2(100f, 100f);
            rect.localPosition = position;
            return gameObject.AddComponent<Selectable>();
        }

        public static int FindSelectableInDirection(int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
                found += s_NavigationStart.FindSelectableInDirection(Vector3.right) != null ? 1 : 0;
            return found;
        }

        // The anchor: the same 200 scores, cos(angle) / distance from the edge point, over an
        // array of centres.
        public static int PlainDirectionScores(int count)
        {
            int found = 0;
            Vector3 dir = Vector3.right;
            for (int i = 0; i < count; i++)
            {
                float bestScore = float.NegativeInfinity;
                int best = -1;
                for (int c = 0; c < s_CandidateCentres.Length; c++)
                {
                    Vector3 toCandidate = s_CandidateCentres[c] - s_NavigationEdge;
                    float along = Vector3.Dot(dir, toCandidate);
                    if (!(along > 0f))
                        continue;
                    float score = along / toCandidate.sqrMagnitude;
                    if (score > bestScore)
                    {
                        bestScore = score;
                        best = c;
                    }
                }
                found += best >= 0 ? 1 : 0;
            }
            return found;
        }
    }
}
