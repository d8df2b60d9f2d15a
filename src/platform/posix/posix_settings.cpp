// Per-user settings on Linux: $XDG_CONFIG_HOME/<key>/<profile>.ini, one group
// per section. Every write replaces the file atomically (GLib writes a
// temporary file and renames it), so a crash never leaves a broken file.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>
#include <memory>

#include "platform/posix/posix_platform.h"

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : g_get_home_dir()) + "/.config";
}

std::string SettingsFolder(const std::string& registryKey)
{
    return ConfigHome() + "/" + registryKey;
}

std::string SettingsFile(const std::string& registryKey, const std::string& profile)
{
    std::string name = profile;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return SettingsFolder(registryKey) + "/" + name + ".ini";
}

// The settings so far; an absent or unreadable file reads as empty.
KeyFilePtr Load(const std::string& path)
{
    KeyFilePtr keys(g_key_file_new());
    g_key_file_load_from_file(keys.get(), path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    return keys;
}

bool Save(const std::string& registryKey, const std::string& path, GKeyFile* keys)
{
    const std::string folder = SettingsFolder(registryKey);
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return false;
    return g_key_file_save_to_file(keys, path.c_str(), nullptr);
}

}  // namespace

int PosixPlatform::GetProfileInt(const std::string& registryKey, const std::string& profile,
                                 const std::string& section, const std::string& entry, int defaultValue)
{
    KeyFilePtr keys = Load(SettingsFile(registryKey, profile));
    GError* error = nullptr;
    const gint value = g_key_file_get_integer(keys.get(), section.c_str(), entry.c_str(), &error);
    if (error) {
        g_error_free(error);
        return defaultValue;
    }
    return value;
}

bool PosixPlatform::WriteProfileInt(const std::string& registryKey, const std::string& profile,
                                    const std::string& section, const std::string& entry, int value)
{
    const std::string path = SettingsFile(registryKey, profile);
    KeyFilePtr keys = Load(path);
    g_key_file_set_integer(keys.get(), section.c_str(), entry.c_str(), value);
    return Save(registryKey, path, keys.get());
}

std::string PosixPlatform::GetProfileString(const std::string& registryKey, const std::string& profile,
                                            const std::string& section, const std::string& entry,
                                            const std::string& defaultValue)
{
    KeyFilePtr keys = Load(SettingsFile(registryKey, profile));
    gchar* value = g_key_file_get_string(keys.get(), section.c_str(), entry.c_str(), nullptr);
    if (!value) return defaultValue;
    std::string result = value;
    g_free(value);
    return result;
}

bool PosixPlatform::WriteProfileString(const std::string& registryKey, const std::string& profile,
                                       const std::string& section, const std::string& entry,
                                       const std::string& value)
{
    const std::string path = SettingsFile(registryKey, profile);
    KeyFilePtr keys = Load(path);
    g_key_file_set_string(keys.get(), section.c_str(), entry.c_str(), value.c_str());
    return Save(registryKey, path, keys.get());
}
