// Program-wide state of the application framework: the application name, the
// registry key word and profile name that say where settings live, the
// settings access built on them, and the one message-box helper every user
// message goes through (captioned with the application name).
#pragma once

#include <string>

const std::string& AfxGetAppName();
void AfxSetAppName(const std::string& name);

// Settings are stored under the registry key word and the profile name
// (start-up sets both: the key word, then the title as profile name).
void AfxSetRegistryKey(const std::string& key);
void AfxSetProfileName(const std::string& profile);
const std::string& AfxGetRegistryKey();
const std::string& AfxGetProfileName();

int AfxGetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
bool AfxWriteProfileInt(const std::string& section, const std::string& entry, int value);
std::string AfxGetProfileString(const std::string& section, const std::string& entry,
                                const std::string& defaultValue);
bool AfxWriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

// A modal message box captioned with the application name and owned by the
// main window (when there is one); returns the answer.
int AfxMessageBox(const std::string& text, unsigned style);

// Back to the state before start-up (unit tests).
void AfxResetApplicationState();
