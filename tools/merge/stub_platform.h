// Which system a stub is built for, read from its program header: a Windows
// stub names its work folder's files case-blind and must keep an .exe name;
// a Linux stub does neither.
#pragma once

#include <cstddef>
#include <string>

enum class StubSystem {
    Unknown,  // neither header: a synthetic or foreign file
    Windows,  // MZ and PE headers
    Linux,    // an ELF header
};

struct StubPlatform {
    StubSystem system = StubSystem::Unknown;
    std::string machine;  // "32-bit", "x86-64", "machine 0x1234", ...
};

// head: the file's first bytes (the headers lie within its first 64 KiB).
StubPlatform ReadStubPlatform(const unsigned char* head, std::size_t headSize);

// For --list: "Windows 32-bit", "Linux x86-64", "unknown (...)".
std::string DescribeStubPlatform(const StubPlatform& platform);
