/*
 * Keeps the program-wide application name, registry key word and profile name in one static
 * record, and passes every settings read and write to the platform layer with the key word and
 * profile as they stand at the time of the call. The name falls back to the application object's
 * default while none has been set, and it is the message box's caption.
 */
#include "framework/application.h"

#include "framework/afx.h"
#include "framework/backend.h"
#include "platform/platform.h"

namespace {

struct ApplicationState {
    std::string appName;
    std::string registryKey;
    std::string profileName;
};

ApplicationState& State()
{
    // A function-local static is built on first use, so callers in other files never see it
    // unconstructed.
    static ApplicationState state;
    return state;
}

}  // namespace

const std::string& AfxGetAppName()
{
    // Falls back only while no name is set and an application object exists; with neither, the
    // stored empty name is returned.
    if (State().appName.empty() && AfxGetApp()) return AfxGetApp()->GetDefaultAppName();
    return State().appName;
}

void AfxSetAppName(const std::string& name)
{
    State().appName = name;
}

void AfxSetRegistryKey(const std::string& key)
{
    State().registryKey = key;
}

void AfxSetProfileName(const std::string& profile)
{
    State().profileName = profile;
}

const std::string& AfxGetRegistryKey()
{
    return State().registryKey;
}

const std::string& AfxGetProfileName()
{
    return State().profileName;
}

int AfxGetProfileInt(const std::string& section, const std::string& entry, int defaultValue)
{
    // Called before the key word and profile are set, this passes empty strings for both.
    return Sys().GetProfileInt(State().registryKey, State().profileName, section, entry, defaultValue);
}

bool AfxWriteProfileInt(const std::string& section, const std::string& entry, int value)
{
    return Sys().WriteProfileInt(State().registryKey, State().profileName, section, entry, value);
}

std::string AfxGetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue)
{
    return Sys().GetProfileString(State().registryKey, State().profileName, section, entry, defaultValue);
}

bool AfxWriteProfileString(const std::string& section, const std::string& entry, const std::string& value)
{
    return Sys().WriteProfileString(State().registryKey, State().profileName, section, entry, value);
}

int AfxMessageBox(const std::string& text, unsigned style)
{
    return AfxBackend().MessageBox(AfxGetMainWnd(), text, AfxGetAppName(), style);
}

void AfxResetApplicationState()
{
    // Replaces all three strings with empty ones; the static record itself stays.
    State() = ApplicationState{};
}
