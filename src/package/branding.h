// The branding block's checksum and the branding values read from it.
#pragma once

#include <cstdint>
#include <string>

#include "package/message_sink.h"

struct BrandingValues {
    std::string publisherName;
    std::string publisherLink;
    std::string title;
};

// Filled once by ReadBranding; start-up may then replace an empty title.
extern BrandingValues brandingValues;

inline constexpr char kDefaultPublisherName[] = "Fernhollow";
inline constexpr char kDefaultPublisherAddress[] = "https://fernhollow.example/";

// The checksum over branding block +60 to +1055.
std::uint32_t BrandingChecksum(const unsigned char* brandingBlock);

// Decodes a branding block; false when it is used (use-defaults flag zero) and
// its stored checksum does not match.
bool DecodeBranding(const unsigned char* brandingBlock, BrandingValues& values);

// Fills brandingValues from the embedded block. On a checksum mismatch it
// shows the failure message and ends the process with exit code 1.
void ReadBranding(const StopMessage& stop);
