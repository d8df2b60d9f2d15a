// Per-user settings on Windows: HKEY_CURRENT_USER\software\<key>\<profile>\<section>.
// Every read and write opens the keys on the path, creating missing ones.
#include "platform/win32/windows_api.h"

#include "platform/win32/win32_platform.h"

namespace {

// Closes a registry key on every path out.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() { if (key_) RegCloseKey(key_); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    HKEY* put() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

bool OpenSection(const std::string& registryKey, const std::string& profile, const std::string& section,
                 RegKey& sectionKey)
{
    RegKey software, company, app;
    const DWORD rw = KEY_READ | KEY_WRITE;
    return RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, rw, software.put()) == ERROR_SUCCESS &&
           RegCreateKeyExA(software.get(), registryKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rw, nullptr,
                           company.put(), nullptr) == ERROR_SUCCESS &&
           RegCreateKeyExA(company.get(), profile.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rw, nullptr,
                           app.put(), nullptr) == ERROR_SUCCESS &&
           RegCreateKeyExA(app.get(), section.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, rw, nullptr,
                           sectionKey.put(), nullptr) == ERROR_SUCCESS;
}

}  // namespace

int Win32Platform::GetProfileInt(const std::string& registryKey, const std::string& profile,
                                 const std::string& section, const std::string& entry, int defaultValue)
{
    RegKey key;
    if (!OpenSection(registryKey, profile, section, key)) return defaultValue;
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExA(key.get(), entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return defaultValue;
    }
    return static_cast<int>(value);
}

bool Win32Platform::WriteProfileInt(const std::string& registryKey, const std::string& profile,
                                    const std::string& section, const std::string& entry, int value)
{
    RegKey key;
    if (!OpenSection(registryKey, profile, section, key)) return false;
    const DWORD v = static_cast<DWORD>(value);
    return RegSetValueExA(key.get(), entry.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
           ERROR_SUCCESS;
}

std::string Win32Platform::GetProfileString(const std::string& registryKey, const std::string& profile,
                                            const std::string& section, const std::string& entry,
                                            const std::string& defaultValue)
{
    RegKey key;
    if (!OpenSection(registryKey, profile, section, key)) return defaultValue;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), entry.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return defaultValue;
    }
    std::string value(size, '\0');
    if (RegQueryValueExA(key.get(), entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS) {
        return defaultValue;
    }
    value.resize(size);
    while (!value.empty() && value.back() == '\0') value.pop_back();
    return value;
}

bool Win32Platform::WriteProfileString(const std::string& registryKey, const std::string& profile,
                                       const std::string& section, const std::string& entry,
                                       const std::string& value)
{
    RegKey key;
    if (!OpenSection(registryKey, profile, section, key)) return false;
    return RegSetValueExA(key.get(), entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}
