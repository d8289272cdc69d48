using System;

namespace KestuEngineInternal
{
    // What the engine asks while it follows a redirect.
    internal static class WebRequestUtils
    {
        // The absolute address a response's "Location" value leads to from baseUri. A target
        // that begins with "/" is always relative (as an absolute path it would read as a local
        // file name); an empty target raises.
        internal static string RedirectTo(string baseUri, string redirectUri)
        {
            char first = redirectUri[0];
            Uri redirect = new Uri(redirectUri, first == '/' ? UriKind.Relative : UriKind.RelativeOrAbsolute);
            if (redirect.IsAbsoluteUri)
                return redirect.AbsoluteUri;
            Uri baseAddress = new Uri(baseUri, UriKind.Absolute);
            return new Uri(baseAddress, redirect).AbsoluteUri;
        }
    }
}
