namespace KestuEngine.Playables
{
    // A message a playable output queues for its receivers; the graph delivers it after the
    // frame's evaluation.
    public interface INotification
    {
        PropertyName id { get; }
    }

    // Receives the notifications of the outputs it was added to. A component receiver that is
    // disabled or on an inactive game object is skipped until it is active again.
    public interface INotificationReceiver
    {
        void OnNotify(Playable origin, INotification notification, object context);
    }
}
