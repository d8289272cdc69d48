using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace KestuEngine
{
    // Formats managed stacks for the native log: one frame per line,
    // "Namespace.Type:Method (ParameterTypes) (at File:Line)".
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        public static void SetProjectFolder(string folder)
        {
            projectFolder = folder;
            if (!string.IsNullOrEmpty(projectFolder))
                projectFolder = projectFolder.Replace("\\", "/");
        }

        public static string ExtractStackTrace()
        {
            return ExtractFormattedStackTrace(new StackTrace(1, true));
        }

        public static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

            StringBuilder builder = new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string traceText = "";
            while (exception != null)
            {
                if (traceText.Length == 0)
                    traceText = exception.StackTrace;
                else
                    traceText = exception.StackTrace + "\n" + traceText;

                string line = exception.GetType().Name;
                string exceptionMessage = exception.Message ?? "";
                if (exceptionMessage.Trim().Length != 0)
                    line += ": " + exceptionMessage;
                message = line;

                if (exception.InnerException != null)
                    traceText = "Rethrow as " + line + "\n" + traceText;
                exception = exception.InnerException;
            }
            builder.Append(traceText + "\n");
            builder.Append(ExtractFormattedStackTrace(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        public static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type == null)
                    continue;

                string nameSpace = type.Namespace;
                if (!string.IsNullOrEmpty(nameSpace))
                {
                    builder.Append(nameSpace);
                    builder.Append(".");
                }
                builder.Append(type.Name);
                builder.Append(":");
                builder.Append(method.Name);
                builder.Append(" (");
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p > 0)
                        builder.Append(", ");
                    builder.Append(parameters[p].ParameterType.Name);
                }
                builder.Append(")");

                string file = frame.GetFileName();
                if (file != null && !IsLoggingFrame(type, method))
                {
                    builder.Append(" (at ");
                    if (!string.IsNullOrEmpty(projectFolder) && file.Replace("\\", "/").StartsWith(projectFolder))
                        file = file.Substring(projectFolder.Length, file.Length - projectFolder.Length);
                    builder.Append(file);
                    builder.Append(":");
                    builder.Append(frame.GetFileLineNumber().ToString());
                    builder.Append(")");
                }
                builder.Append("\n");
            }
            return builder.ToString();
        }

        // Frames of the engine's logging and assertion classes carry no file part.
        static bool IsLoggingFrame(Type type, MethodBase method)
        {
            string nameSpace = type.Namespace;
            string name = type.Name;
            if (nameSpace == "KestuEngine" && (name == "Debug" || name == "ScriptLogger" || name == "DebugLogHandler"))
                return true;
            if (nameSpace == "KestuEngine.Assertions" && name == "ScriptAssert")
                return true;
            return nameSpace == "KestuEngine" && name == "MonoBehaviour" && method.Name == "print";
        }
    }
}
