// The selectable's navigation search: the loops behind its row of kestu_bench_ui_layout.
using KestuEngine;
using KestuEngine.UI;

namespace UILayoutBench
{
    public static class NavigationLoops
    {
        const int kCandidates = 200;
        static Selectable s_Start;
        static readonly Vector3[] s_CandidateCentres = new Vector3[kCandidates];
        static readonly Vector3 s_StartEdge = new Vector3(50f, 0f, 0f);

        // 200 selectables on a 20 x 10 grid of 120-unit cells to the right of a 100 x 100 start
        // control at the origin (its right edge point is (50, 0)); the anchor holds their centres.
        // 0 when the search finds one, as the runner expects of a preparation.
        public static int Prepare(int unused)
        {
            s_Start = NewNavigable("Start", Vector3.zero);
            for (int i = 0; i < kCandidates; i++)
            {
                var centre = new Vector3(200f + (i % 20) * 120f, ((i / 20) - 4.5f) * 120f, 0f);
                NewNavigable("Candidate", centre);
                s_CandidateCentres[i] = centre;
            }
            return s_Start.FindSelectableInDirection(Vector3.right) != null ? 0 : 1;
        }

        static Selectable NewNavigable(string name, Vector3 position)
        {
            var gameObject = new GameObject(name, typeof(RectTransform));
            var rect = (RectTransform)gameObject.transform;
            rect.sizeDelta = new Vector2(100f, 100f);
            rect.localPosition = position;
            return gameObject.AddComponent<Selectable>();
        }

        public static int FindInDirection(int count)
        {
            int found = 0;
            for (int i = 0; i < count; i++)
                found += s_Start.FindSelectableInDirection(Vector3.right) != null ? 1 : 0;
            return found;
        }

        // The anchor: the same 200 scores, cos(angle) / distance from the edge point, over an
        // array of centres.
        public static int PlainScores(int count)
        {
            int found = 0;
            Vector3 dir = Vector3.right;
            for (int i = 0; i < count; i++)
            {
                float bestScore = float.NegativeInfinity;
                int best = -1;
                for (int c = 0; c < s_CandidateCentres.Length; c++)
                {
                    Vector3 toCandidate = s_CandidateCentres[c] - s_StartEdge;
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
