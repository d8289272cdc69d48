using System.Collections;
using System.Text;

namespace CloudVendorUtility
{
    // A readable form of decoded payloads for log lines.
    public static class Printer
    {
        public static string Describe(object value)
        {
            var builder = new StringBuilder();
            Append(builder, value, 0);
            return builder.ToString();
        }

        static void Append(StringBuilder builder, object value, int indent)
        {
            var dictionary = value as IDictionary;
            var list = value as IList;
            if (dictionary != null)
            {
                builder.Append("{\n");
                foreach (DictionaryEntry entry in dictionary)
                {
                    builder.Append(' ', (indent + 1) * 2).Append(entry.Key).Append(": ");
                    Append(builder, entry.Value, indent + 1);
                    builder.Append('\n');
                }
                builder.Append(' ', indent * 2).Append('}');
            }
            else if (list != null && !(value is string))
            {
                builder.Append("[\n");
                foreach (object item in list)
                {
                    builder.Append(' ', (indent + 1) * 2);
                    Append(builder, item, indent + 1);
                    builder.Append('\n');
                }
                builder.Append(' ', indent * 2).Append(']');
            }
            else
                builder.Append(value == null ? "null" : value.ToString());
        }
    }
}
