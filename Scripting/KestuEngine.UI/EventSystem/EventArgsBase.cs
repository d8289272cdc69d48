namespace KestuEngine.UI
{
    // The argument every UI event carries to its handlers: so far whether one of them used it.
    public class EventArgsBase
    {
        bool m_Consumed;

        public virtual void ResetState()
        {
            m_Consumed = false;
        }

        public virtual void Consume()
        {
            m_Consumed = true;
        }

        public virtual bool IsConsumed()
        {
            return m_Consumed;
        }
    }

    // What every component that receives UI events implements, through the interface of its kind.
    public interface IEventSystemHandler
    {
    }
}
