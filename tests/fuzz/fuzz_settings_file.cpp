// Arbitrary contents of the Linux settings file under the real reader and
// writer: reading never crashes; a value written reads back byte for byte
// and changes no other value; a file the reader cannot take is left exactly
// as it was.
//
// The file lives in a private folder on a memory file system when there is
// one, made at start and removed at exit.
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/posix/posix_platform.h"

namespace {

constexpr char kKey[] = "LarkspanFuzz";
constexpr char kProfile[] = "Settings";
constexpr char kDefault[] = "\x01(default)";

std::string configHome;
std::string settingsFile;

void RemoveScratch()
{
    std::remove(settingsFile.c_str());
    rmdir((configHome + "/" + kKey).c_str());
    rmdir(configHome.c_str());
}

void WriteBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) __builtin_trap();  // the scratch folder is gone or full: not a finding, but stop
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A GLib warning or critical means the reader or writer misused GLib (and
// GLib then quietly skipped the call): print it and stop as on any finding.
// GLib's own fatal handling raises SIGTRAP, which the fuzzer would not catch.
GLogWriterOutput StopOnWarning(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data)
{
    const GLogWriterOutput out = g_log_writer_default(level, fields, count, data);
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) __builtin_trap();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_log_set_writer_func(StopOnWarning, nullptr, nullptr);
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : g_get_tmp_dir();
    std::string pattern = std::string(base) + "/larkspan-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) __builtin_trap();
    configHome = pattern;
    settingsFile = configHome + "/" + kKey + "/" + kProfile + ".ini";
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    if (g_mkdir_with_parents((configHome + "/" + kKey).c_str(), 0700) != 0) __builtin_trap();
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Layout: section \0 entry \0 value \0 other section \0 other entry \0
    // the file's contents (which may hold further zero bytes).
    std::string_view input = InputText(data, size);
    const std::string section = TakeField(input);
    const std::string entry = TakeField(input);
    const std::string value = TakeField(input);
    const std::string otherSection = TakeField(input);
    const std::string otherEntry = TakeField(input);
    WriteBytes(settingsFile, input);

    Platform& sys = NativePlatform();
    sys.GetProfileInt(kKey, kProfile, section, entry, 7);
    const std::string other = sys.GetProfileString(kKey, kProfile, otherSection, otherEntry, kDefault);
    // Another value stays as it was. GLib itself trims a carriage return off
    // the end of a value each time it rewrites a file (this program writes
    // one escaped, so only a file from elsewhere has them).
    const bool skipOther = (section == otherSection && entry == otherEntry) || other.ends_with('\r');
    const auto otherUnchanged = [&] {
        return skipOther || sys.GetProfileString(kKey, kProfile, otherSection, otherEntry, kDefault) == other;
    };

    if (!sys.WriteProfileString(kKey, kProfile, section, entry, value)) {
        if (ReadBytes(settingsFile) != input) __builtin_trap();  // a refused write changed the file
        return 0;
    }
    if (sys.GetProfileString(kKey, kProfile, section, entry, kDefault) != value) __builtin_trap();
    if (!otherUnchanged()) __builtin_trap();

    const int number = static_cast<int>(size * 2654435761u);
    if (!sys.WriteProfileInt(kKey, kProfile, section, entry, number)) __builtin_trap();
    if (sys.GetProfileInt(kKey, kProfile, section, entry, number ^ 1) != number) __builtin_trap();
    if (!otherUnchanged()) __builtin_trap();
    return 0;
}
