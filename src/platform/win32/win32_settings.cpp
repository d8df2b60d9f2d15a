// Per-user settings on Windows: HKEY_CURRENT_USER\software\<key>\<profile>\<section>.
// Every read and write opens the keys on the path, creating missing ones.
#include "platform/win32/windows_api.h"

#include "platform/win32/win32_platform.h"

namespace {

// Closes a registry key on every path out.
class RegKey {
public:
    RegKey() = default;
    // Closes only a handle that was set; a RegKey whose creation failed holds null and closes
    // nothing.
    ~RegKey() { if (key_) RegCloseKey(key_); }
    // Copying is barred so that no two objects close the same handle.
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    // Hands RegCreateKeyExA the slot for the new handle, which the destructor then owns.
    HKEY* put() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Opens a key for reading and writing, creating it when it is missing.
bool CreateSubKey(HKEY parent, const std::string& name, RegKey& key)
{
    // Asks for read and write access with the key created when absent, so even a read leaves the
    // whole key path in the registry.
    return RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                           key.put(), nullptr) == ERROR_SUCCESS;
}

bool OpenSection(const std::string& registryKey, const std::string& profile, const std::string& section,
                 RegKey& sectionKey)
{
    // Only sectionKey outlives this call; the three parent handles close when the function
    // returns.
    RegKey software, company, app;
    // The && chain stops at the first failure, so no later key is created under a null parent.
    return CreateSubKey(HKEY_CURRENT_USER, "software", software) &&
           CreateSubKey(software.get(), registryKey, company) && CreateSubKey(company.get(), profile, app) &&
           CreateSubKey(app.get(), section, sectionKey);
}

}  // namespace

int Win32Platform::GetProfileInt(const std::string& registryKey, const std::string& profile,
                                 const std::string& section, const std::string& entry, int defaultValue)
{
    RegKey key;
    if (!OpenSection(registryKey, profile, section, key)) return defaultValue;
    DWORD type = 0, value = 0, size = sizeof value;
    // Accepted only as a REG_DWORD of exactly four bytes; a REG_SZ "5" or a missing entry both
    // give defaultValue.
    if (RegQueryValueExA(key.get(), entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return defaultValue;
    }
    // The stored bits are taken as signed, so 0xFFFFFFFF reads back as -1, the inverse of the cast
    // in WriteProfileInt.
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
    // With a null buffer this first query only reports the size in bytes, terminator included, or
    // fails when the entry is absent.
    if (RegQueryValueExA(key.get(), entry.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return defaultValue;
    }
    std::string value;
    LONG result = ERROR_MORE_DATA;
    // Each ERROR_MORE_DATA leaves the needed size in size, so the next pass resizes the buffer to
    // it.
    while (result == ERROR_MORE_DATA) {  // the value may grow between the two queries
        value.resize(size);
        result = RegQueryValueExA(key.get(), entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                                  &size);
    }
    if (result != ERROR_SUCCESS || type != REG_SZ) return defaultValue;
    // After success size is the byte count actually copied; stored terminators are then trimmed,
    // so a four-byte "abc\0" becomes "abc".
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
    // The length passed includes the terminator, so "abc" is written as four bytes and reads back
    // through the trimming in GetProfileString.
    return RegSetValueExA(key.get(), entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}
