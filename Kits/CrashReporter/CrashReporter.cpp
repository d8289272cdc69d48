#include "Kits/CrashReporter/CrashReporter.h"
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include "Kits/Foundation/NSPathUtilities.h"

namespace kits::crashreporter
{
const char* const kPendingReportFileName = "pending_report.kcrash";

namespace
{
constexpr int kFormatVersion = 1;

// The one writer of the format. It formats without allocating, so the fatal-signal handler can
// use it: bytes gather in a fixed buffer that is handed to the sink when full.
class ReportEmitter
{
public:
    typedef void (*Sink)(void* user, const char* bytes, size_t length);

    ReportEmitter(Sink sink, void* user) : m_Sink(sink), m_User(user) {}
    ~ReportEmitter() { Flush(); }

    void Raw(const char* text) { Bytes(text, strlen(text)); }
    void Key(const char* key)
    {
        Separator();
        String(key);
        Put(':');
        m_NeedComma = false;
    }
    void Open(char bracket)
    {
        Separator();
        Put(bracket);
        m_NeedComma = false;
    }
    void Close(char bracket)
    {
        Put(bracket);
        m_NeedComma = true;
    }
    void StringValue(const char* text, size_t length)
    {
        Separator();
        String(text, length);
        m_NeedComma = true;
    }
    void StringValue(const char* text) { StringValue(text != nullptr ? text : "", text != nullptr ? strlen(text) : 0); }
    void StringValue(const std::string& text) { StringValue(text.data(), text.size()); }
    void Unsigned(uint64_t value)
    {
        Separator();
        char digits[24];
        int count = 0;
        do
        {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            Put(digits[--count]);
        m_NeedComma = true;
    }
    void Signed(int64_t value)
    {
        if (value < 0)
        {
            Separator();
            Put('-');
            m_NeedComma = false;
            Unsigned(uint64_t(0) - uint64_t(value));
        }
        else
            Unsigned(uint64_t(value));
    }
    void Bool(bool value)
    {
        Separator();
        Raw(value ? "true" : "false");
        m_NeedComma = true;
    }
    void Flush()
    {
        if (m_Used != 0)
            m_Sink(m_User, m_Buffer, m_Used);
        m_Used = 0;
    }

private:
    void Separator()
    {
        if (m_NeedComma)
            Put(',');
    }
    void String(const char* text, size_t length)
    {
        static const char kHex[] = "0123456789abcdef";
        Put('"');
        for (size_t i = 0; i < length; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\')
            {
                Put('\\');
                Put(char(c));
            }
            else if (c < 0x20)
            {
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                Bytes(escape, sizeof(escape));
            }
            else
                Put(char(c));
        }
        Put('"');
    }
    void String(const char* text) { String(text, strlen(text)); }
    void Bytes(const char* bytes, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            Put(bytes[i]);
    }
    void Put(char c)
    {
        if (m_Used == sizeof(m_Buffer))
            Flush();
        m_Buffer[m_Used++] = c;
    }

    Sink m_Sink;
    void* m_User;
    char m_Buffer[4096];
    size_t m_Used = 0;
    bool m_NeedComma = false;
};

void EmitSignal(ReportEmitter& out, uint32_t addressBits, const char* name, const char* code, uint64_t address)
{
    out.Open('{');
    out.Key("format");
    out.Unsigned(kFormatVersion);
    out.Key("address_bits");
    out.Unsigned(addressBits);
    out.Key("signal");
    out.Open('{');
    out.Key("name");
    out.StringValue(name);
    out.Key("code");
    out.StringValue(code);
    out.Key("address");
    out.Unsigned(address);
    out.Close('}');
}

void EmitThread(ReportEmitter& out, uint32_t number, bool crashed, const uint64_t* frames, size_t frameCount)
{
    out.Open('{');
    out.Key("number");
    out.Unsigned(number);
    out.Key("crashed");
    out.Bool(crashed);
    out.Key("frames");
    out.Open('[');
    for (size_t i = 0; i < frameCount; ++i)
        out.Unsigned(frames[i]);
    out.Close(']');
    out.Close('}');
}

void EmitImage(ReportEmitter& out, uint64_t base, uint64_t size, const char* name, const char* uuid)
{
    out.Open('{');
    out.Key("base");
    out.Unsigned(base);
    out.Key("size");
    out.Unsigned(size);
    out.Key("name");
    out.StringValue(name);
    out.Key("uuid");
    out.StringValue(uuid);
    out.Close('}');
}

void EmitManagedException(ReportEmitter& out, const char* type, const char* message, const char* stackTrace)
{
    out.Key("managed_exception");
    out.Open('{');
    out.Key("type");
    out.StringValue(type);
    out.Key("message");
    out.StringValue(message);
    out.Key("stack_trace");
    out.StringValue(stackTrace);
    out.Close('}');
}

void AppendToString(void* user, const char* bytes, size_t length)
{
    static_cast<std::string*>(user)->append(bytes, length);
}

// --- Reading ---------------------------------------------------------------------------------

typedef rapidjson::GenericValue<rapidjson::UTF8<>> JsonValue;

const JsonValue* Member(const JsonValue& object, const char* name)
{
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() ? &it->value : nullptr;
}

bool ReadString(const JsonValue& object, const char* name, std::string& out)
{
    const JsonValue* value = Member(object, name);
    if (value == nullptr || !value->IsString())
        return false;
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

bool ReadUint64(const JsonValue& object, const char* name, uint64_t& out)
{
    const JsonValue* value = Member(object, name);
    if (value == nullptr || !value->IsUint64())
        return false;
    out = value->GetUint64();
    return true;
}

bool ReadInt32(const JsonValue& object, const char* name, int32_t& out)
{
    const JsonValue* value = Member(object, name);
    if (value == nullptr || !value->IsInt())
        return false;
    out = value->GetInt();
    return true;
}

const JsonValue* ArrayOfObjects(const JsonValue& object, const char* name)
{
    const JsonValue* value = Member(object, name);
    if (value == nullptr || !value->IsArray())
        return nullptr;
    for (const JsonValue& element : value->GetArray())
        if (!element.IsObject())
            return nullptr;
    return value;
}

bool ReadThreads(const JsonValue& root, std::vector<Thread>& threads, std::string& error)
{
    const JsonValue* list = ArrayOfObjects(root, "threads");
    if (list == nullptr)
        return error = "\"threads\" is not a list of objects", false;
    threads.reserve(list->Size());
    for (const JsonValue& entry : list->GetArray())
    {
        Thread thread;
        uint64_t number = 0;
        const JsonValue* crashed = Member(entry, "crashed");
        const JsonValue* frames = Member(entry, "frames");
        if (!ReadUint64(entry, "number", number) || number > UINT32_MAX || crashed == nullptr || !crashed->IsBool() ||
            frames == nullptr || !frames->IsArray())
            return error = "a thread lacks its number, crashed flag or frames", false;
        thread.number = uint32_t(number);
        thread.crashed = crashed->GetBool();
        thread.frames.reserve(frames->Size());
        for (const JsonValue& frame : frames->GetArray())
        {
            if (!frame.IsUint64())
                return error = "a frame is not an address", false;
            thread.frames.push_back(frame.GetUint64());
        }
        threads.push_back(std::move(thread));
    }
    return true;
}

bool ReadImages(const JsonValue& root, std::vector<Image>& images, std::string& error)
{
    const JsonValue* list = ArrayOfObjects(root, "images");
    if (list == nullptr)
        return error = "\"images\" is not a list of objects", false;
    images.reserve(list->Size());
    for (const JsonValue& entry : list->GetArray())
    {
        Image image;
        if (!ReadUint64(entry, "base", image.base) || !ReadUint64(entry, "size", image.size) ||
            !ReadString(entry, "name", image.name) || !ReadString(entry, "uuid", image.uuid))
            return error = "an image lacks its base, size, name or UUID", false;
        if (image.base + image.size < image.base)
            return error = "an image reaches past the end of the address space", false;
        images.push_back(std::move(image));
    }
    return true;
}

bool ReadLogAndMetadata(const JsonValue& root, Report& report, std::string& error)
{
    const JsonValue* messages = ArrayOfObjects(root, "log_messages");
    const JsonValue* metadata = ArrayOfObjects(root, "user_metadata");
    if (messages == nullptr || metadata == nullptr)
        return error = "\"log_messages\" or \"user_metadata\" is not a list of objects", false;
    report.logMessages.reserve(messages->Size());
    for (const JsonValue& entry : messages->GetArray())
    {
        LogMessage message;
        if (!ReadString(entry, "message", message.message) || !ReadUint64(entry, "timestamp", message.timestamp) ||
            !ReadInt32(entry, "frame", message.frame) || !ReadInt32(entry, "type", message.type))
            return error = "a log message lacks its text, timestamp, frame or type", false;
        report.logMessages.push_back(std::move(message));
    }
    report.userMetadata.reserve(metadata->Size());
    for (const JsonValue& entry : metadata->GetArray())
    {
        UserMetadata pair;
        if (!ReadString(entry, "key", pair.key) || !ReadString(entry, "value", pair.value))
            return error = "a metadata entry lacks its key or value", false;
        report.userMetadata.push_back(std::move(pair));
    }
    return true;
}
}

std::string WriteReport(const Report& report)
{
    std::string text;
    {
        ReportEmitter out(&AppendToString, &text);
        EmitSignal(out, report.addressBits, report.signal.name.c_str(), report.signal.code.c_str(), report.signal.address);
        out.Key("threads");
        out.Open('[');
        for (const Thread& thread : report.threads)
            EmitThread(out, thread.number, thread.crashed, thread.frames.data(), thread.frames.size());
        out.Close(']');
        out.Key("images");
        out.Open('[');
        for (const Image& image : report.images)
            EmitImage(out, image.base, image.size, image.name.c_str(), image.uuid.c_str());
        out.Close(']');
        if (report.hasManagedException)
            EmitManagedException(out, report.managedException.type.c_str(), report.managedException.message.c_str(),
                report.managedException.stackTrace.c_str());
        out.Key("log_messages");
        out.Open('[');
        for (const LogMessage& message : report.logMessages)
        {
            out.Open('{');
            out.Key("message");
            out.StringValue(message.message);
            out.Key("timestamp");
            out.Unsigned(message.timestamp);
            out.Key("frame");
            out.Signed(message.frame);
            out.Key("type");
            out.Signed(message.type);
            out.Close('}');
        }
        out.Close(']');
        out.Key("user_metadata");
        out.Open('[');
        for (const UserMetadata& pair : report.userMetadata)
        {
            out.Open('{');
            out.Key("key");
            out.StringValue(pair.key);
            out.Key("value");
            out.StringValue(pair.value);
            out.Close('}');
        }
        out.Close(']');
        out.Close('}');
    }
    return text;
}

bool CheckReportSize(uint64_t length, std::string& error)
{
    if (length == 0)
        return error = "The report is empty.", false;
    if (length > kMaxReportBytes)
        return error = "The report is larger than " + std::to_string(kMaxReportBytes) + " bytes.", false;
    return true;
}

bool ParseReport(const void* bytes, size_t length, Report& report, std::string& error)
{
    report = Report();
    if (!CheckReportSize(bytes != nullptr ? length : 0, error))
        return false;
    rapidjson::Document document;
    // Iterative parsing: nesting depth cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(static_cast<const char*>(bytes), length);
    if (document.HasParseError())
    {
        error = std::string("The report is not valid JSON (") + rapidjson::GetParseError_En(document.GetParseError()) +
            " at offset " + std::to_string(document.GetErrorOffset()) + ").";
        return false;
    }
    auto fail = [&](const std::string& why) {
        report = Report();
        error = "The report is malformed: " + why + ".";
        return false;
    };
    uint64_t version = 0;
    if (!document.IsObject() || !ReadUint64(document, "format", version))
        return fail("no format version");
    if (version != kFormatVersion)
        return fail("unknown format version " + std::to_string(version));
    uint64_t addressBits = 0;
    if (!ReadUint64(document, "address_bits", addressBits) || addressBits == 0 || addressBits > 64)
        return fail("no address width from 1 to 64 bits");
    report.addressBits = uint32_t(addressBits);
    const JsonValue* signal = Member(document, "signal");
    if (signal == nullptr || !signal->IsObject() || !ReadString(*signal, "name", report.signal.name) ||
        !ReadString(*signal, "code", report.signal.code) || !ReadUint64(*signal, "address", report.signal.address))
        return fail("the signal lacks its name, code or address");
    std::string why;
    if (!ReadThreads(document, report.threads, why) || !ReadImages(document, report.images, why) ||
        !ReadLogAndMetadata(document, report, why))
        return fail(why);
    if (const JsonValue* exception = Member(document, "managed_exception"))
    {
        ManagedException& managed = report.managedException;
        if (!exception->IsObject() || !ReadString(*exception, "type", managed.type) ||
            !ReadString(*exception, "message", managed.message) || !ReadString(*exception, "stack_trace", managed.stackTrace))
            return fail("the managed exception lacks its type, message or stack trace");
        report.hasManagedException = true;
    }
    return true;
}

// --- The fatal-signal writer -----------------------------------------------------------------

namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kFatalSignalCount = int(sizeof(kFatalSignals) / sizeof(kFatalSignals[0]));
constexpr int kMaxCrashFrames = 256;
// User-space addresses of this host.
#if defined(__x86_64__)
constexpr uint32_t kHostAddressBits = 47;
#elif defined(__aarch64__)
constexpr uint32_t kHostAddressBits = 48;
#else
constexpr uint32_t kHostAddressBits = 64;
#endif
constexpr size_t kMaxPathBytes = 4096;

struct FatalWriterState
{
    char reportPath[kMaxPathBytes];
    char temporaryPath[kMaxPathBytes];
    char executablePath[kMaxPathBytes];
    struct sigaction previous[kFatalSignalCount];
    bool installed;
    void* alternateStack;
};
FatalWriterState s_Writer;
std::atomic<int> s_Writing{0};

// Set in ordinary context, read by the handler; the texts stay until they are replaced.
std::atomic<char*> s_ManagedType{nullptr};
std::atomic<char*> s_ManagedMessage{nullptr};
std::atomic<char*> s_ManagedStackTrace{nullptr};

const char* SignalName(int signal)
{
    switch (signal)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGTRAP: return "SIGTRAP";
        default: return "UNKNOWN";
    }
}

const char* SignalCodeName(int signal, int code)
{
    if (code == SI_USER)
        return "SI_USER";
    if (code == SI_TKILL)
        return "SI_TKILL";
    switch (signal)
    {
        case SIGSEGV:
            if (code == SEGV_MAPERR) return "SEGV_MAPERR";
            if (code == SEGV_ACCERR) return "SEGV_ACCERR";
            break;
        case SIGBUS:
            if (code == BUS_ADRALN) return "BUS_ADRALN";
            if (code == BUS_ADRERR) return "BUS_ADRERR";
            if (code == BUS_OBJERR) return "BUS_OBJERR";
            break;
        case SIGILL:
            if (code == ILL_ILLOPC) return "ILL_ILLOPC";
            if (code == ILL_ILLOPN) return "ILL_ILLOPN";
            if (code == ILL_PRVOPC) return "ILL_PRVOPC";
            break;
        case SIGFPE:
            if (code == FPE_INTDIV) return "FPE_INTDIV";
            if (code == FPE_INTOVF) return "FPE_INTOVF";
            if (code == FPE_FLTDIV) return "FPE_FLTDIV";
            break;
        case SIGTRAP:
            if (code == TRAP_BRKPT) return "TRAP_BRKPT";
            if (code == TRAP_TRACE) return "TRAP_TRACE";
            break;
        default: break;
    }
    return "UNKNOWN";
}

void WriteToFile(void* user, const char* bytes, size_t length)
{
    const int fd = *static_cast<int*>(user);
    while (length > 0)
    {
        const ssize_t done = write(fd, bytes, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        bytes += done;
        length -= size_t(done);
    }
}

// One loaded image: its extent over the loadable segments and its GNU build-id as hex.
int EmitLoadedImage(struct dl_phdr_info* info, size_t, void* user)
{
    ReportEmitter& out = *static_cast<ReportEmitter*>(user);
    uint64_t low = UINT64_MAX, high = 0;
    char uuid[2 * 64 + 1] = {};
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD)
        {
            low = segment.p_vaddr < low ? segment.p_vaddr : low;
            const uint64_t end = segment.p_vaddr + segment.p_memsz;
            high = end > high ? end : high;
        }
        else if (segment.p_type == PT_NOTE && uuid[0] == 0)
        {
            const char* note = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
            size_t offset = 0;
            while (offset + sizeof(ElfW(Nhdr)) <= segment.p_memsz)
            {
                const ElfW(Nhdr)* header = reinterpret_cast<const ElfW(Nhdr)*>(note + offset);
                const size_t nameSize = (header->n_namesz + 3) & ~size_t(3);
                const size_t descSize = (header->n_descsz + 3) & ~size_t(3);
                const char* desc = note + offset + sizeof(ElfW(Nhdr)) + nameSize;
                if (offset + sizeof(ElfW(Nhdr)) + nameSize + descSize > segment.p_memsz)
                    break;
                if (header->n_type == NT_GNU_BUILD_ID && header->n_namesz == 4 && memcmp(note + offset + sizeof(ElfW(Nhdr)), "GNU", 4) == 0)
                {
                    static const char kHex[] = "0123456789abcdef";
                    const size_t count = header->n_descsz < 64 ? header->n_descsz : 64;
                    for (size_t b = 0; b < count; ++b)
                    {
                        uuid[2 * b] = kHex[static_cast<unsigned char>(desc[b]) >> 4];
                        uuid[2 * b + 1] = kHex[static_cast<unsigned char>(desc[b]) & 15];
                    }
                    break;
                }
                offset += sizeof(ElfW(Nhdr)) + nameSize + descSize;
            }
        }
    }
    if (low == UINT64_MAX)
        return 0;
    const char* name = info->dlpi_name != nullptr && info->dlpi_name[0] != 0 ? info->dlpi_name : s_Writer.executablePath;
    EmitImage(out, info->dlpi_addr + low, high - low, name, uuid);
    return 0;
}

void WriteCrashReport(int signal, siginfo_t* info, void* context)
{
    void* addresses[kMaxCrashFrames];
    int count = backtrace(addresses, kMaxCrashFrames);
    uint64_t frames[kMaxCrashFrames + 1];
    size_t frameCount = 0;
    // Start at the interrupted instruction, leaving out this handler's own frames.
    uint64_t faultPC = 0;
#if defined(__x86_64__)
    faultPC = uint64_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    faultPC = uint64_t(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
    int first = 0;
    while (first < count && uint64_t(reinterpret_cast<uintptr_t>(addresses[first])) != faultPC)
        ++first;
    if (first == count)
    {
        first = 0;
        if (faultPC != 0)
            frames[frameCount++] = faultPC;
    }
    for (int i = first; i < count; ++i)
        frames[frameCount++] = uint64_t(reinterpret_cast<uintptr_t>(addresses[i]));

    const int fd = open(s_Writer.temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    {
        int sinkFd = fd;
        ReportEmitter out(&WriteToFile, &sinkFd);
        EmitSignal(out, kHostAddressBits, SignalName(signal), SignalCodeName(signal, info != nullptr ? info->si_code : 0),
            info != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0);
        out.Key("threads");
        out.Open('[');
        EmitThread(out, uint32_t(gettid()), true, frames, frameCount);
        out.Close(']');
        out.Key("images");
        out.Open('[');
        dl_iterate_phdr(&EmitLoadedImage, &out);
        out.Close(']');
        const char* type = s_ManagedType.load();
        if (type != nullptr)
            EmitManagedException(out, type, s_ManagedMessage.load(), s_ManagedStackTrace.load());
        out.Key("log_messages");
        out.Open('[');
        out.Close(']');
        out.Key("user_metadata");
        out.Open('[');
        out.Close(']');
        out.Close('}');
    }
    fsync(fd);
    close(fd);
    rename(s_Writer.temporaryPath, s_Writer.reportPath);
}

void FatalSignalHandler(int signal, siginfo_t* info, void* context)
{
    // Only the first fatal signal writes; a crash inside the writer goes straight on.
    if (s_Writing.exchange(1) == 0)
        WriteCrashReport(signal, info, context);
    for (int i = 0; i < kFatalSignalCount; ++i)
        if (kFatalSignals[i] == signal)
            sigaction(signal, &s_Writer.previous[i], nullptr);
    // A fault re-executes its instruction under the previous handler; a sent signal is sent again.
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT || signal == SIGTRAP)
        raise(signal);
}

void ReplaceText(std::atomic<char*>& slot, const char* text)
{
    char* copy = strdup(text != nullptr ? text : "");
    // The old text may still be read by a handler running now on another thread: keep it.
    slot.store(copy);
}
}

bool InstallFatalSignalWriter(const char* folder)
{
    if (folder == nullptr || strlen(folder) + strlen(kPendingReportFileName) + 8 >= kMaxPathBytes)
        return false;
    kits::MakeFolders(folder);
    struct stat status;
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    UninstallFatalSignalWriter();
    snprintf(s_Writer.reportPath, kMaxPathBytes, "%s/%s", folder, kPendingReportFileName);
    snprintf(s_Writer.temporaryPath, kMaxPathBytes, "%s/%s.tmp", folder, kPendingReportFileName);
    const ssize_t length = readlink("/proc/self/exe", s_Writer.executablePath, kMaxPathBytes - 1);
    s_Writer.executablePath[length > 0 ? length : 0] = 0;
    // The unwinder loads its library on first use, which must not happen inside the handler.
    void* warmUp[4];
    backtrace(warmUp, 4);
    if (s_Writer.alternateStack == nullptr)
    {
        const size_t stackSize = size_t(SIGSTKSZ) < 65536 ? 65536 : size_t(SIGSTKSZ);
        s_Writer.alternateStack = malloc(stackSize);
        stack_t stack = {};
        stack.ss_sp = s_Writer.alternateStack;
        stack.ss_size = stackSize;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action = {};
    action.sa_sigaction = &FatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kFatalSignalCount; ++i)
        sigaction(kFatalSignals[i], &action, &s_Writer.previous[i]);
    s_Writing.store(0);
    s_Writer.installed = true;
    return true;
}

void UninstallFatalSignalWriter()
{
    if (!s_Writer.installed)
        return;
    for (int i = 0; i < kFatalSignalCount; ++i)
        sigaction(kFatalSignals[i], &s_Writer.previous[i], nullptr);
    s_Writer.installed = false;
}

void SetManagedException(const char* type, const char* message, const char* stackTrace)
{
    // Message and stack trace first: the handler takes the type as the sign that all three are set.
    ReplaceText(s_ManagedMessage, message);
    ReplaceText(s_ManagedStackTrace, stackTrace);
    ReplaceText(s_ManagedType, type);
}
}
