using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace KestuEngine.Networking
{
    // Judges the certificate a server presents; the base class rejects every certificate.
    // Keeps a native handler (native code reads m_Ptr at byte 16), released by Dispose or the
    // finaliser, once.
    [StructLayout(LayoutKind.Sequential)]
    public class CertificateHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        ~CertificateHandler()
        {
            Dispose();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();

        protected virtual bool ValidateCertificate(byte[] certificateData)
        {
            return false;
        }

        // Called by the engine with the server certificate's bytes.
        internal bool ValidateCertificateNative(byte[] certificateData)
        {
            return ValidateCertificate(certificateData);
        }

        public void Dispose()
        {
            if (m_Ptr != IntPtr.Zero)
            {
                Release();
                m_Ptr = IntPtr.Zero;
            }
        }
    }
}
