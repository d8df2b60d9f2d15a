// Per-user settings on Linux: $XDG_CONFIG_HOME/<key>/<profile>.ini (default
// ~/.config), one group per section, in GLib's key-file format. Every write
// replaces the file atomically (a temporary file renamed over it), so a crash
// never leaves a half-written file. Two runs of the same title may write at
// the same moment: each write reads, changes and replaces the file under an
// advisory lock on <profile>.ini.lock beside it, so neither loses the other's
// value. Reads take no lock: they always see one whole file.
//
// Values are 8-bit texts in whatever encoding the caller has; key files are
// UTF-8. Text that is valid UTF-8 is stored exactly as GLib stores a string
// (readable by any key-file reader); a byte that is not part of valid UTF-8,
// and a NUL, is stored as \xNN, so every value reads back byte for byte.
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/profile_int.h"

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::string ConfigHome()
{
    // The base directory rules ignore a relative XDG_CONFIG_HOME.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : g_get_home_dir()) + "/.config";
}

std::string SettingsFolder(const std::string& registryKey)
{
    return ConfigHome() + "/" + registryKey;
}

std::string SettingsFile(const std::string& registryKey, const std::string& profile)
{
    // The title names the file: a slash in it must not make a folder.
    std::string name = profile;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return SettingsFolder(registryKey) + "/" + name + ".ini";
}

// Group and key names are the program's own ("LU", "Terms", ...); anything
// the key-file format cannot hold as a name is refused rather than let GLib
// complain and drop the value. So is a name that would read back as another
// one or as a comment: GLib trims blanks around a key and takes a line that
// begins with '#' for a comment.
bool IsStorableName(const std::string& name)
{
    if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == '#') return false;
    for (const char c : name) {
        if (c == '[' || c == ']' || c == '=' || g_ascii_iscntrl(c)) return false;
    }
    return g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

bool IsStorableName(const std::string& section, const std::string& entry)
{
    // GLib refuses to load a file whose first group has an "Encoding" other
    // than UTF-8, so such a value would lose every other one.
    return IsStorableName(section) && IsStorableName(entry) && entry != "Encoding";
}

std::string EscapeValue(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    auto escapeByte = [](std::string& out, unsigned char byte) {
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    };
    std::string out;
    out.reserve(value.size());
    bool leading = true;  // leading blanks would be dropped by the reader
    std::size_t i = 0;
    while (i < value.size()) {
        const char* start = value.data() + i;
        const char* validEnd = nullptr;
        g_utf8_validate(start, static_cast<gssize>(value.size() - i), &validEnd);
        for (const char* p = start; p < validEnd; ++p) {
            const char c = *p;
            if (leading && c == ' ') {
                out += "\\s";
            } else if (leading && c == '\t') {
                out += "\\t";
            } else if (leading && (c == '\v' || c == '\f')) {
                escapeByte(out, static_cast<unsigned char>(c));  // blanks too, to the reader
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c == '\\') {
                out += "\\\\";
                leading = false;
            } else {
                out += c;
                leading = false;
            }
        }
        i = static_cast<std::size_t>(validEnd - value.data());
        if (i < value.size()) {
            escapeByte(out, static_cast<unsigned char>(value[i]));
            leading = false;
            ++i;
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The reverse of EscapeValue; also reads what GLib itself writes. An escape
// it does not know is kept as it stands.
std::string UnescapeValue(const std::string& stored)
{
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '\\' || i + 1 == stored.size()) {
            out += stored[i];
            continue;
        }
        const char next = stored[i + 1];
        switch (next) {
        case 's': out += ' '; ++i; break;
        case 't': out += '\t'; ++i; break;
        case 'n': out += '\n'; ++i; break;
        case 'r': out += '\r'; ++i; break;
        case '\\': out += '\\'; ++i; break;
        case 'x':
            if (i + 3 < stored.size() && HexDigit(stored[i + 2]) >= 0 && HexDigit(stored[i + 3]) >= 0) {
                out += static_cast<char>(HexDigit(stored[i + 2]) * 16 + HexDigit(stored[i + 3]));
                i += 3;
                break;
            }
            [[fallthrough]];
        default: out += '\\'; break;
        }
    }
    return out;
}

// The settings so far. A missing file is an empty one; a file that exists but
// cannot be read or parsed gives null, so that nothing overwrites it.
KeyFilePtr Load(const std::string& path)
{
    KeyFilePtr keys(g_key_file_new());
    GError* error = nullptr;
    if (g_key_file_load_from_file(keys.get(), path.c_str(),
                                  GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &error)) {
        return keys;
    }
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    g_error_free(error);
    if (missing) return KeyFilePtr(g_key_file_new());
    return nullptr;
}

// Held from before the file is read until the new one has been renamed over
// it; the lock file itself is never removed, as removing it would let a third
// writer lock a new file while the second still holds the old one.
class WriteLock {
public:
    explicit WriteLock(const std::string& settingsPath)
        : fd_(open((settingsPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~WriteLock()
    {
        // Closing the only descriptor releases the lock.
        if (fd_ >= 0) close(fd_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_;
};

bool Save(const std::string& path, GKeyFile* keys)
{
    gsize length = 0;
    gchar* data = g_key_file_to_data(keys, &length, nullptr);
    if (!data) return false;
    // Written beside the file and renamed over it; private to the user, as
    // the registry's per-user keys are.
    const gboolean saved = g_file_set_contents_full(
        path.c_str(), data, static_cast<gssize>(length),
        GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_ONLY_EXISTING), 0600, nullptr);
    g_free(data);
    return saved;
}

// The stored text of one value, unescaped; false when it is absent.
bool ReadValue(const std::string& registryKey, const std::string& profile, const std::string& section,
               const std::string& entry, std::string& value)
{
    if (!IsStorableName(section, entry)) return false;
    KeyFilePtr keys = Load(SettingsFile(registryKey, profile));
    if (!keys) return false;
    gchar* stored = g_key_file_get_value(keys.get(), section.c_str(), entry.c_str(), nullptr);
    if (!stored) return false;
    value = UnescapeValue(stored);
    g_free(stored);
    return true;
}

bool WriteValue(const std::string& registryKey, const std::string& profile, const std::string& section,
                const std::string& entry, const std::string& storedText)
{
    if (!IsStorableName(section, entry)) return false;
    if (g_mkdir_with_parents(SettingsFolder(registryKey).c_str(), 0700) != 0) return false;
    const std::string path = SettingsFile(registryKey, profile);
    // A lock that cannot be had (a lock file made unusable by hand) costs
    // only the protection against a run writing at the same moment, not
    // the write itself.
    const WriteLock lock(path);
    KeyFilePtr keys = Load(path);
    if (!keys) return false;
    g_key_file_set_value(keys.get(), section.c_str(), entry.c_str(), storedText.c_str());
    return Save(path, keys.get());
}

}  // namespace

int PosixPlatform::GetProfileInt(const std::string& registryKey, const std::string& profile,
                                 const std::string& section, const std::string& entry, int defaultValue)
{
    std::string text;
    int value = 0;
    if (!ReadValue(registryKey, profile, section, entry, text) || !ProfileIntFromText(text, value)) {
        return defaultValue;
    }
    return value;
}

bool PosixPlatform::WriteProfileInt(const std::string& registryKey, const std::string& profile,
                                    const std::string& section, const std::string& entry, int value)
{
    return WriteValue(registryKey, profile, section, entry, std::to_string(value));
}

std::string PosixPlatform::GetProfileString(const std::string& registryKey, const std::string& profile,
                                            const std::string& section, const std::string& entry,
                                            const std::string& defaultValue)
{
    std::string value;
    return ReadValue(registryKey, profile, section, entry, value) ? value : defaultValue;
}

bool PosixPlatform::WriteProfileString(const std::string& registryKey, const std::string& profile,
                                       const std::string& section, const std::string& entry,
                                       const std::string& value)
{
    return WriteValue(registryKey, profile, section, entry, EscapeValue(value));
}
