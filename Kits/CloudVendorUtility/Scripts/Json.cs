using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace CloudVendorUtility
{
    // JSON for plugin payloads, which come from the cloud: malformed text or nesting deeper than
    // MaxDepth gives null rather than an exception (deep recursion would end the runtime).
    // Objects decode as Dictionary<string, object>, arrays as List<object>, numbers as long when
    // integral and double otherwise.
    public static class Json
    {
        public const int MaxDepth = 64;

        // How many texts the reader was given: lets callers show that a payload went unparsed.
        public static int DecodeCount { get; private set; }

        public static object Decode(string text)
        {
            DecodeCount++;
            if (text == null)
                return null;
            var reader = new Reader(text);
            object value;
            if (!reader.TryValue(0, out value))
                return null;
            reader.SkipSpace();
            return reader.AtEnd ? value : null;
        }

        // Null when the text is no JSON array.
        public static List<object> DecodeList(string text) { return Decode(text) as List<object>; }

        // Null when the text is no JSON object.
        public static Dictionary<string, object> DecodeObject(string text) { return Decode(text) as Dictionary<string, object>; }

        public static string Encode(object value)
        {
            var builder = new StringBuilder();
            Write(builder, value, 0);
            return builder.ToString();
        }

        static void Write(StringBuilder builder, object value, int depth)
        {
            if (depth > MaxDepth)
                throw new ArgumentException("The value nests deeper than " + MaxDepth + " levels");
            if (value == null)
                builder.Append("null");
            else if (value is string)
                WriteString(builder, (string)value);
            else if (value is bool)
                builder.Append((bool)value ? "true" : "false");
            else if (value is IDictionary)
            {
                builder.Append('{');
                bool first = true;
                foreach (DictionaryEntry entry in (IDictionary)value)
                {
                    if (!first)
                        builder.Append(',');
                    first = false;
                    WriteString(builder, Convert.ToString(entry.Key, CultureInfo.InvariantCulture));
                    builder.Append(':');
                    Write(builder, entry.Value, depth + 1);
                }
                builder.Append('}');
            }
            else if (value is IList)
            {
                builder.Append('[');
                bool first = true;
                foreach (object item in (IList)value)
                {
                    if (!first)
                        builder.Append(',');
                    first = false;
                    Write(builder, item, depth + 1);
                }
                builder.Append(']');
            }
            else if (value is float || value is double)
            {
                double number = Convert.ToDouble(value, CultureInfo.InvariantCulture);
                if (double.IsNaN(number) || double.IsInfinity(number))
                    builder.Append("null");
                else if (value is float)
                    builder.Append(((float)value).ToString("R", CultureInfo.InvariantCulture));
                else
                    builder.Append(number.ToString("R", CultureInfo.InvariantCulture));
            }
            else if (value is IConvertible && !(value is char) && !(value is Enum))
                builder.Append(Convert.ToString(value, CultureInfo.InvariantCulture));
            else
                WriteString(builder, value.ToString());
        }

        static void WriteString(StringBuilder builder, string text)
        {
            builder.Append('"');
            foreach (char c in text)
            {
                switch (c)
                {
                    case '"': builder.Append("\\\""); break;
                    case '\\': builder.Append("\\\\"); break;
                    case '\n': builder.Append("\\n"); break;
                    case '\r': builder.Append("\\r"); break;
                    case '\t': builder.Append("\\t"); break;
                    case '\b': builder.Append("\\b"); break;
                    case '\f': builder.Append("\\f"); break;
                    default:
                        if (c < ' ')
                            builder.AppendFormat(CultureInfo.InvariantCulture, "\\u{0:x4}", (int)c);
                        else
                            builder.Append(c);
                        break;
                }
            }
            builder.Append('"');
        }

        sealed class Reader
        {
            readonly string text;
            int at;

            public Reader(string text) { this.text = text; }

            public bool AtEnd { get { return at >= text.Length; } }

            public void SkipSpace()
            {
                while (at < text.Length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
                    at++;
            }

            public bool TryValue(int depth, out object value)
            {
                value = null;
                SkipSpace();
                if (AtEnd || depth > MaxDepth)
                    return false;
                char c = text[at];
                if (c == '{')
                    return TryObject(depth, out value);
                if (c == '[')
                    return TryArray(depth, out value);
                if (c == '"')
                {
                    string s;
                    bool ok = TryString(out s);
                    value = s;
                    return ok;
                }
                if (TryWord("true")) { value = true; return true; }
                if (TryWord("false")) { value = false; return true; }
                if (TryWord("null")) return true;
                return TryNumber(out value);
            }

            bool TryWord(string word)
            {
                if (string.CompareOrdinal(text, at, word, 0, word.Length) != 0)
                    return false;
                at += word.Length;
                return true;
            }

            bool TryObject(int depth, out object value)
            {
                value = null;
                var result = new Dictionary<string, object>();
                at++;
                SkipSpace();
                if (!AtEnd && text[at] == '}')
                {
                    at++;
                    value = result;
                    return true;
                }
                while (true)
                {
                    SkipSpace();
                    string key;
                    if (AtEnd || text[at] != '"' || !TryString(out key))
                        return false;
                    SkipSpace();
                    if (AtEnd || text[at] != ':')
                        return false;
                    at++;
                    object item;
                    if (!TryValue(depth + 1, out item))
                        return false;
                    result[key] = item;
                    bool closed;
                    if (!TrySeparator('}', out closed))
                        return false;
                    if (closed)
                    {
                        value = result;
                        return true;
                    }
                }
            }

            bool TryArray(int depth, out object value)
            {
                value = null;
                var result = new List<object>();
                at++;
                SkipSpace();
                if (!AtEnd && text[at] == ']')
                {
                    at++;
                    value = result;
                    return true;
                }
                while (true)
                {
                    object item;
                    if (!TryValue(depth + 1, out item))
                        return false;
                    result.Add(item);
                    bool closed;
                    if (!TrySeparator(']', out closed))
                        return false;
                    if (closed)
                    {
                        value = result;
                        return true;
                    }
                }
            }

            // After a member or element: a comma (more follow) or the closing character.
            bool TrySeparator(char close, out bool closed)
            {
                closed = false;
                SkipSpace();
                if (AtEnd || (text[at] != ',' && text[at] != close))
                    return false;
                closed = text[at] == close;
                at++;
                return true;
            }

            bool TryString(out string value)
            {
                value = null;
                var builder = new StringBuilder();
                at++;
                while (at < text.Length)
                {
                    char c = text[at++];
                    if (c == '"')
                    {
                        value = builder.ToString();
                        return true;
                    }
                    if (c < ' ')
                        return false;
                    if (c != '\\')
                    {
                        builder.Append(c);
                        continue;
                    }
                    if (AtEnd)
                        return false;
                    char escape = text[at++];
                    switch (escape)
                    {
                        case '"': builder.Append('"'); break;
                        case '\\': builder.Append('\\'); break;
                        case '/': builder.Append('/'); break;
                        case 'b': builder.Append('\b'); break;
                        case 'f': builder.Append('\f'); break;
                        case 'n': builder.Append('\n'); break;
                        case 'r': builder.Append('\r'); break;
                        case 't': builder.Append('\t'); break;
                        case 'u':
                            int code;
                            if (at + 4 > text.Length || !int.TryParse(text.Substring(at, 4), NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture, out code))
                                return false;
                            builder.Append((char)code);
                            at += 4;
                            break;
                        default:
                            return false;
                    }
                }
                return false;
            }

            bool TryNumber(out object value)
            {
                value = null;
                int start = at;
                if (at < text.Length && text[at] == '-')
                    at++;
                int digits = at;
                while (at < text.Length && text[at] >= '0' && text[at] <= '9')
                    at++;
                if (at == digits)
                    return false;
                bool integral = true;
                if (at < text.Length && text[at] == '.')
                {
                    integral = false;
                    at++;
                    int fraction = at;
                    while (at < text.Length && text[at] >= '0' && text[at] <= '9')
                        at++;
                    if (at == fraction)
                        return false;
                }
                if (at < text.Length && (text[at] == 'e' || text[at] == 'E'))
                {
                    integral = false;
                    at++;
                    if (at < text.Length && (text[at] == '+' || text[at] == '-'))
                        at++;
                    int exponent = at;
                    while (at < text.Length && text[at] >= '0' && text[at] <= '9')
                        at++;
                    if (at == exponent)
                        return false;
                }
                string number = text.Substring(start, at - start);
                long whole;
                if (integral && long.TryParse(number, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out whole))
                {
                    value = whole;
                    return true;
                }
                double real;
                if (!double.TryParse(number, NumberStyles.Float, CultureInfo.InvariantCulture, out real))
                    return false;
                value = real;
                return true;
            }
        }
    }
}
