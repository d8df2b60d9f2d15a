// Per-user settings on Linux: $XDG_CONFIG_HOME/<key>/<profile>.ini (default
// ~/.config), one group per section, in GLib's key-file format. Every write
// replaces the file atomically (a temporary file renamed over it), so a crash
// never leaves a half-written file. Two runs of the same title may write at
// the same moment: each write reads, changes and replaces the file under an
// advisory lock on <profile>.ini.lock beside it, so neither loses the other's
// value; a lock held for long (a stuck run) costs that write, never the
// window. Reads take no lock: they always see one whole file.
//
// Values are 8-bit texts in whatever encoding the caller has; key files are
// UTF-8. Text that is valid UTF-8 is stored exactly as GLib stores a string
// (readable by any key-file reader); a byte that is not part of valid UTF-8,
// and a NUL, is stored as \xNN, so every value reads back byte for byte.
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_retry.h"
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

// The whole settings file, or false when it cannot be read. Only a regular
// file is read, and it is opened without blocking: a FIFO or a device put in
// its place would otherwise hold start-up in open() or read() for good.
bool ReadSettingsFile(const std::string& path, std::string& text, bool& missing)
{
    missing = false;
    const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    struct stat st {};
    bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    text.clear();
    char buffer[8192];
    while (readable) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            readable = false;
        }
    }
    close(fd);
    return readable;
}

// The settings so far. A missing file is an empty one; a file that exists but
// cannot be read or parsed gives null, so that nothing overwrites it.
KeyFilePtr Load(const std::string& path)
{
    std::string text;
    bool missing = false;
    if (!ReadSettingsFile(path, text, missing)) return missing ? KeyFilePtr(g_key_file_new()) : nullptr;
    KeyFilePtr keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), text.data(), text.size(),
                                   GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr)) {
        return nullptr;
    }
    return keys;
}

// What a write by another run changes: the settings file is replaced on
// every write, so a new one shows that the lock's holder is getting on.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    return stamp;
}

// How long a write waits for another run's lock while that run writes
// nothing. A run that holds it longer is stuck, and the window must not
// freeze with it: the value goes unwritten, as any failed settings write
// does. A run that keeps writing is waited for.
constexpr auto kLockPatience = std::chrono::seconds(2);
constexpr auto kLockRetry = std::chrono::milliseconds(10);

// The settings file as it was when a write last gave up on a stuck lock.
// While it has not changed since, the holder is still stuck, and the next
// write (an activation writes two values) gives up at once rather than
// freezing the window again.
std::mutex stuckLock;
std::optional<FileStamp> stuckAt;

// Held from before the file is read until the new one has been renamed over
// it; the lock file itself is never removed, as removing it would let a third
// writer lock a new file while the second still holds the old one.
class WriteLock {
public:
    explicit WriteLock(const std::string& settingsPath)
        : fd_(OpenRetrying(AT_FDCWD, (settingsPath + ".lock").c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY, 0600))
    {
        if (fd_ < 0) return;
        FileStamp seen = StampOf(settingsPath);
        bool patient = true;
        {
            const std::lock_guard<std::mutex> hold(stuckLock);
            patient = !(stuckAt && *stuckAt == seen);
        }
        auto deadline = std::chrono::steady_clock::now() + kLockPatience;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error == EWOULDBLOCK && patient) {
                const FileStamp now = StampOf(settingsPath);
                if (!(now == seen)) {
                    seen = now;
                    deadline = std::chrono::steady_clock::now() + kLockPatience;
                }
                if (std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(kLockRetry);
                    continue;
                }
            }
            close(fd_);
            fd_ = -1;
            if (error == EWOULDBLOCK) {
                busy_ = true;
                const std::lock_guard<std::mutex> hold(stuckLock);
                stuckAt = seen;
            }
            return;
        }
        const std::lock_guard<std::mutex> hold(stuckLock);
        stuckAt.reset();
    }
    ~WriteLock()
    {
        // Closing the only descriptor releases the lock.
        if (fd_ >= 0) close(fd_);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    // Another run held the lock, writing nothing, for longer than a write
    // may wait.
    bool Busy() const { return busy_; }

private:
    int fd_;
    bool busy_ = false;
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
    if (lock.Busy()) return false;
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
