using System;
using System.Runtime.Serialization;

namespace KestuEngine
{
    [Serializable]
    public class KestuException : Exception
    {
        const int Result = unchecked((int)0x80004003);
        const string DefaultMessage = "A Kestu Runtime error occurred!";

        public KestuException() : base(DefaultMessage)
        {
            HResult = Result;
        }

        public KestuException(string message) : base(message)
        {
            HResult = Result;
        }

        protected KestuException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
            HResult = Result;
        }
    }

    // The engine's exception for a reference a script requires that is null; nothing in the
    // engine raises it, scripts do.
    [Serializable]
    public class NullEngineReferenceException : Exception
    {
        const int Result = unchecked((int)0x80004003);
        const string DefaultMessage = "A Kestu Runtime error occurred!";

        public NullEngineReferenceException() : base(DefaultMessage)
        {
            HResult = Result;
        }

        public NullEngineReferenceException(string message) : base(message)
        {
            HResult = Result;
        }

        protected NullEngineReferenceException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
            HResult = Result;
        }
    }
}
