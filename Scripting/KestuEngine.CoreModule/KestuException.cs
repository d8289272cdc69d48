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
}
