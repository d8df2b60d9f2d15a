// Reading the files the builder and inspector are given. Every failure comes
// back as a sentence naming the file; nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The length of a regular file that can be opened for reading.
std::string ReadableFileLength(const std::string& path, std::uint64_t& length);

// A whole regular file of at most limit bytes.
std::string ReadWholeFileBytes(const std::string& path, std::uint64_t limit, std::vector<unsigned char>& bytes);

// size bytes from position offset of a file.
std::string ReadFileRange(const std::string& path, std::uint64_t offset, std::size_t size,
                          std::vector<unsigned char>& bytes);

// A path as it appears in messages.
std::string Quoted(const std::string& text);

// The system's reason for the last failed call, or otherwise when it gave
// none. Streams keep no reason of their own, but the C library's errno
// outlives the stream call that failed: clear it before the call.
std::string SystemReason(const char* otherwise);

// A name beside target that nothing uses yet, "<target><kind>NNNNNNNN.tmp":
// being in the target's own folder, a finished file is renamed onto the
// target without copying. Empty when none is found.
std::string FreshTemporaryPath(const std::string& target, const std::string& kind);
