/*
 * Identifies the system and processor a stub is built for from the first bytes of its file.
 * ReadStubPlatform tries the MZ/PE headers first and then the ELF identification. When neither
 * matches, the result stays Unknown with an empty machine. DescribeStubPlatform turns the result
 * into listing text.
 */
#include "merge/stub_platform.h"

#include <cstdint>
#include <cstdio>

#include "package/pe_header.h"

namespace {

constexpr std::size_t kElfClassAt = 4;
constexpr std::size_t kElfDataAt = 5;
constexpr std::size_t kElfMachineAt = 18;

std::string Hex(unsigned value)
{
    char text[16];
    // The value is 16-bit, so "0x" plus at most four hex digits fits the 16-byte buffer.
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string PeMachine(std::uint16_t machine)
{
    switch (machine) {
    case 0x14C: return "32-bit";
    case 0x8664: return "64-bit (x86-64)";
    case 0xAA64: return "64-bit (ARM64)";
    }
    return "machine " + Hex(machine);
}

std::string ElfMachine(std::uint16_t machine, unsigned elfClass)
{
    switch (machine) {
    case 3: return "i386";
    case 62: return "x86-64";
    case 40: return "ARM";
    case 183: return "AArch64";
    // ELF class 2 marks a 64-bit file; any other class is named 32-bit.
    case 243: return elfClass == 2 ? "RISC-V 64-bit" : "RISC-V 32-bit";
    }
    return "machine " + std::to_string(machine);
}

}  // namespace

StubPlatform ReadStubPlatform(const unsigned char* head, std::size_t size)
{
    StubPlatform platform;
    // The machine field (2 bytes) first in the file header.
    if (const std::optional<std::uint64_t> peAt = PeHeaderAt(head, size, 2)) {
        platform.system = StubSystem::Windows;
        platform.machine = PeMachine(PeU16(head + *peAt + 4));
        return platform;
    }
    if (size >= kElfMachineAt + 2 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        // A data encoding of 2 means big-endian; any other value is read as little-endian.
        const bool bigEndian = head[kElfDataAt] == 2;
        const unsigned char* m = head + kElfMachineAt;
        // Little-endian bytes 0x3E 0x00 give 62, which is reported as x86-64.
        const auto machine = static_cast<std::uint16_t>(bigEndian ? (m[0] << 8 | m[1]) : (m[0] | m[1] << 8));
        platform.system = StubSystem::Linux;
        platform.machine = ElfMachine(machine, head[kElfClassAt]);
    }
    return platform;
}

std::string DescribeStubPlatform(const StubPlatform& platform)
{
    switch (platform.system) {
    case StubSystem::Windows: return "Windows " + platform.machine;
    case StubSystem::Linux: return "Linux " + platform.machine;
    case StubSystem::Unknown: break;
    }
    // Unknown, and any value outside the enum, reaches this text.
    return "unknown (neither a Windows nor a Linux program)";
}
