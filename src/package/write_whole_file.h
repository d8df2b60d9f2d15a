// Writing a whole file in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class FileImage;

// Creates the file (or truncates it), unshared, writes size bytes and closes
// it. False when any of these fails; shows nothing. A file that failed half
// way stays as far as it got.
bool CreateAndWriteFile(const std::string& path, const void* data, std::size_t size);

// CreateAndWriteFile for size bytes of a file's image from offset: copied
// inside the system where it can, else written from the image.
bool CreateAndCopyFile(const std::string& path, const FileImage& image, std::uint64_t offset, std::size_t size);
