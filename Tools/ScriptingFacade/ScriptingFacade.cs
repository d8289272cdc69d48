// Writes the facade of the engine's managed interface: a C# file with one type forwarder per
// public top-level type of the given module assemblies, and the compiler's response file that
// references them. A type name found in two modules stops the tool: the facade could name only
// one of them.
//
//     mono ScriptingFacade.exe <forwarders.cs> <references.rsp> <module.dll | @list of module.dll>...
//
// A list file names one assembly a line, relative to the list's folder or absolute.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text;

static class ScriptingFacade
{
    static int Main(string[] args)
    {
        if (args.Length < 3)
        {
            Console.Error.WriteLine("usage: ScriptingFacade.exe <forwarders.cs> <references.rsp> <module.dll | @list>...");
            return 2;
        }
        var modules = new List<string>();
        for (int i = 2; i < args.Length; i++)
        {
            if (!args[i].StartsWith("@", StringComparison.Ordinal))
            {
                AddModule(modules, Path.GetFullPath(args[i]));
                continue;
            }
            string list = Path.GetFullPath(args[i].Substring(1));
            foreach (string line in File.ReadAllLines(list))
            {
                string entry = line.Trim();
                if (entry.Length != 0)
                    AddModule(modules, Path.IsPathRooted(entry) ? entry : Path.Combine(Path.GetDirectoryName(list), entry));
            }
        }

        var owners = new Dictionary<string, string>(StringComparer.Ordinal);
        var forwarders = new List<string>();
        foreach (string module in modules)
        {
            Type[] types;
            try
            {
                types = Assembly.LoadFrom(module).GetExportedTypes();
            }
            catch (Exception e)
            {
                Console.Error.WriteLine("ScriptingFacade: cannot read the public types of " + module + ": " + e.Message);
                return 1;
            }
            foreach (Type type in types)
            {
                if (type.IsNested)
                    continue;
                string owner;
                if (owners.TryGetValue(type.FullName, out owner))
                {
                    Console.Error.WriteLine("ScriptingFacade: " + type.FullName + " is declared by " + Path.GetFileName(owner) + " and " + Path.GetFileName(module));
                    return 1;
                }
                owners.Add(type.FullName, module);
                forwarders.Add("[assembly: TypeForwardedTo(typeof(" + TypeOfText(type) + "))]");
            }
        }
        forwarders.Sort(StringComparer.Ordinal);

        var source = new StringBuilder();
        source.Append("// Made by ScriptingFacade from the engine's module assemblies; do not edit.\n");
        source.Append("using System.Runtime.CompilerServices;\n\n");
        foreach (string forwarder in forwarders)
            source.Append(forwarder).Append('\n');
        var references = new StringBuilder();
        foreach (string module in modules)
            references.Append("\"-r:").Append(module).Append("\"\n");
        WriteIfChanged(args[0], source.ToString());
        WriteIfChanged(args[1], references.ToString());
        return 0;
    }

    static void AddModule(List<string> modules, string path)
    {
        if (!modules.Contains(path))
            modules.Add(path);
    }

    // "global::Ns.Name" or, for a generic definition, "global::Ns.Name<,>".
    static string TypeOfText(Type type)
    {
        string name = type.Name;
        int grave = name.IndexOf('`');
        string arity = "";
        if (grave >= 0)
        {
            arity = "<" + new string(',', int.Parse(name.Substring(grave + 1)) - 1) + ">";
            name = name.Substring(0, grave);
        }
        string nameSpace = string.IsNullOrEmpty(type.Namespace) ? "" : type.Namespace + ".";
        return "global::" + nameSpace + name + arity;
    }

    // An unchanged file keeps its time, so the facade is not built again for nothing.
    static void WriteIfChanged(string path, string text)
    {
        if (File.Exists(path) && File.ReadAllText(path) == text)
            return;
        File.WriteAllText(path, text);
    }
}
