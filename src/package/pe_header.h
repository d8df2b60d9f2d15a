// Finding a Windows program's PE header in the first bytes of its file: the
// builder names a stub's platform and reads its signature from it, and the
// seal leaves out the fields that signing rewrites.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "package/block_layout.h"

// The file position of the "PE\0\0" signature that an MZ header at the start
// of head points at, when the signature and the after bytes behind it lie
// inside head's size bytes; none otherwise.
inline std::optional<std::uint64_t> PeHeaderAt(const unsigned char* head, std::size_t size, std::size_t after)
{
    constexpr std::size_t kNewHeaderPointerAt = 0x3C;  // e_lfanew in the MZ header
    if (size < kNewHeaderPointerAt + 4 || head[0] != 'M' || head[1] != 'Z') return std::nullopt;
    // A sum of 32-bit values in 64 bits: it cannot wrap.
    const std::uint64_t peAt = block::ReadU32(head + kNewHeaderPointerAt);
    if (peAt + 4 + after > size) return std::nullopt;
    const unsigned char* pe = head + peAt;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return std::nullopt;
    return peAt;
}

// A little-endian 16-bit field.
inline std::uint16_t PeU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
