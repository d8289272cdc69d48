using System;
using System.Collections;
using System.Collections.Generic;

namespace KestuEngine.UI
{
    // Runs one tween at a time as a coroutine of its host behaviour; a new tween stops the last.
    internal class TweenRunner<T> where T : struct, ITweenValue
    {
        protected MonoBehaviour m_CoroutineContainer;
        protected IEnumerator m_Tween;

        // The tween's coroutine: each step advances by the frame's time and applies the clamped
        // progress; the step after the end applies the end value once more and finishes.
        sealed class TweenCoroutine : IEnumerator<object>
        {
            T m_TweenInfo;
            float m_ElapsedTime;
            float m_Percentage;
            object m_Current;
            bool m_Disposing;
            int m_State;

            public TweenCoroutine(T tweenInfo)
            {
                m_TweenInfo = tweenInfo;
            }

            public bool MoveNext()
            {
                int state = m_State;
                m_State = -1;
                if (state == 0)
                {
                    if (!m_TweenInfo.HasTargetEvent())
                        return false;
                    m_ElapsedTime = 0f;
                }
                else if (state != 1)
                {
                    return false;
                }
                float duration = m_TweenInfo.GetDuration();
                if (!(m_ElapsedTime < duration))
                {
                    m_TweenInfo.TweenValue(1f);
                    return false;
                }
                m_ElapsedTime += m_TweenInfo.IgnoresTimeScale() ? Time.unscaledDeltaTime : Time.deltaTime;
                m_Percentage = Mathf.Clamp01(m_ElapsedTime / duration);
                m_TweenInfo.TweenValue(m_Percentage);
                m_Current = null;
                if (!m_Disposing)
                    m_State = 1;
                return true;
            }

            public object Current { get { return m_Current; } }
            object IEnumerator.Current { get { return m_Current; } }

            public void Dispose()
            {
                m_Disposing = true;
                m_State = -1;
            }

            public void Reset()
            {
                throw new NotSupportedException(UITexts.TweenResetNotSupported);
            }
        }

        public static IEnumerator Start(T tweenInfo)
        {
            return new TweenCoroutine(tweenInfo);
        }

        public void Init(MonoBehaviour coroutineContainer)
        {
            m_CoroutineContainer = coroutineContainer;
        }

        // On a host whose game object is inactive the end value is applied at once and no
        // coroutine runs.
        public void StartTween(T info)
        {
            if (m_CoroutineContainer == null)
            {
                Debug.LogWarning(UITexts.TweenWithoutHost);
                return;
            }
            StopTween();
            if (!m_CoroutineContainer.gameObject.activeInHierarchy)
            {
                info.TweenValue(1f);
                return;
            }
            m_Tween = Start(info);
            m_CoroutineContainer.StartCoroutine(m_Tween);
        }

        public void StopTween()
        {
            if (m_Tween != null)
            {
                m_CoroutineContainer.StopCoroutine(m_Tween);
                m_Tween = null;
            }
        }
    }
}
