#include "package/directory.h"

#include <cstring>

#include "package/block_layout.h"

using namespace block;

std::uint32_t EntryCountOf(const unsigned char* d)
{
    return ReadU32(d + kEntryCountAt);
}

ProductEntry EntryOf(const unsigned char* d, std::uint32_t i)
{
    ProductEntry e;
    if (i >= kSlotCount) return e;
    const unsigned char* slot = d + SlotAt(i);
    e.offset = ReadU32(slot + kEntryOffsetAt);
    e.size = ReadU32(slot + kEntrySizeAt);
    e.name = ReadText(slot + kEntryNameAt, kEntryNameSize);
    return e;
}

bool HoldsUnmergedPlaceholder(const unsigned char* d)
{
    return std::memcmp(d + SlotAt(0), kUnmergedPlaceholder, kPlaceholderSize) == 0;
}

namespace {

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9: Windows opens the device instead of a
// file, whatever extension follows and whatever the letter case.
bool IsDeviceName(const std::string& name)
{
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();  // "CON .txt" is CON too
    for (char& c : stem) c = AsciiUpper(c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// Characters no Windows file name holds. The builder never stores them; the
// Windows stub would meet such a name only when it creates the file, halfway
// through loading and with a message about temporary files, and the Linux
// stub would take it: both refuse it here as a damaged package instead.
std::string UncreatableNameFault(const std::string& name)
{
    for (const unsigned char c : name) {
        // Not quoted: the message would carry the control character.
        if (c < 0x20 || c == 0x7F) return "the name contains a control character";
    }
    if (name.find_first_of("<>\"|?*") != std::string::npos) {
        return "the name \"" + name + "\" contains one of < > \" | ? *, which file names cannot hold";
    }
    return {};
}

}  // namespace

std::string EntryNameFault(const std::string& name)
{
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "the name \"" + name + "\" names a folder";
    if (name.find_first_of("\\/:") != std::string::npos) {
        return "the name \"" + name + "\" contains a path separator or a colon";
    }
    if (IsDeviceName(name)) return "the name \"" + name + "\" is a device name";
    return {};
}

std::string ValidateDirectory(const unsigned char* d, std::uint64_t programFileLength)
{
    const std::uint32_t count = EntryCountOf(d);
    if (count > kSlotCount) {
        return "the directory lists " + std::to_string(count) + " entries, more than " +
               std::to_string(kSlotCount);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* slot = d + SlotAt(i);
        const std::string where = "entry " + std::to_string(i) + ": ";
        if (!std::memchr(slot + kEntryNameAt, 0, kEntryNameSize)) return where + "the name is not terminated";
        const ProductEntry e = EntryOf(d, i);
        if (std::string fault = EntryNameFault(e.name); !fault.empty()) return where + fault;
        if (std::string fault = UncreatableNameFault(e.name); !fault.empty()) return where + fault;
        const std::uint64_t end = std::uint64_t(e.offset) + e.size;  // no 32-bit wrap-around
        if (end > programFileLength) {
            return where + "\"" + e.name + "\" reaches byte " + std::to_string(end) + ", past the end of the " +
                   std::to_string(programFileLength) + "-byte program file";
        }
    }
    return {};
}
