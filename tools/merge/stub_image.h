// Finding the branding block and the directory block among a file's bytes.
//
// Both blocks are found by their 60-character markers: each block carries its
// marker at its first byte and again at a fixed distance further in (the
// trailing copy). A fresh stub holds each marker exactly twice; a package may
// hold more copies in its payload (a product can itself be a package), behind
// the stub's own blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Every position at which each marker begins, in ascending order.
struct MarkerHits {
    std::vector<std::uint64_t> branding;
    std::vector<std::uint64_t> directory;
};

// Scans bytes that begin at file position base.
void ScanMarkers(const unsigned char* data, std::size_t size, std::uint64_t base, MarkerHits& hits);
MarkerHits ScanMarkers(const std::vector<unsigned char>& bytes);
// Scans a whole stream from its current position in bounded chunks; false when
// reading fails before the end.
bool ScanMarkers(std::istream& in, MarkerHits& hits);

struct BlockPlacement {
    std::uint64_t branding = 0;
    std::uint64_t directory = 0;
};

// A stub fit to be merged: each marker occurs exactly twice, as the leading and
// trailing copy of one whole block inside the file. Returns why not, or empty.
std::string PlaceStubBlocks(const MarkerHits& hits, std::uint64_t fileLength, BlockPlacement& placement);

// A package (or stub) to inspect: the first place where a leading marker has
// its trailing copy at the right distance and the whole block lies inside the
// file. The stub's own blocks come before any payload, so the first is the
// package's. Returns why none was found, or empty.
std::string FindBlocks(const MarkerHits& hits, std::uint64_t fileLength, BlockPlacement& placement);
