/*
 * Writes every entry of a package into a folder, and refuses the whole extraction before any write
 * when the package fails the verify checks or any target is unsuitable. ExtractPackage reads the
 * view, runs VerifyFault, checks the folder and has PlanTargets check each target. Only then does
 * it create the folder, open the package once and pass each entry through one shared buffer to
 * WriteEntry. WriteEntry copies into a fresh temporary name beside the target and renames it into
 * place. It replaces an existing file only with force, and otherwise goes through
 * RenameWithoutReplacing. Files written before a failure stay, and the fault says how many there
 * were.
 */
#include "merge/extract.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "merge/input_files.h"
#include "merge/inspect.h"
#include "package/directory.h"
#include "package/paths.h"

namespace fs = std::filesystem;

namespace {

// A directory entry paired with the path it will land on; PlanTargets computes the path once and
// WriteEntry uses it unchanged.
struct Target {
    ProductEntry entry;
    fs::path path;
};

// Paths in extraction messages take the same quoted form that input_files uses for the package
// path.
std::string Shown(const fs::path& path)
{
    return Quoted(path.string());
}

// Renames without ever replacing a file that appeared at the target since
// the check: that file is the user's, and it stays.
bool RenameWithoutReplacing(const fs::path& from, const fs::path& to, std::string& why)
{
#ifdef _WIN32
    // Flags of 0 leave out MOVEFILE_REPLACE_EXISTING, so the move fails on an existing target
    // instead of overwriting it.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
    const DWORD code = GetLastError();
    why = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS ? "a file of that name appeared meanwhile"
                                                                    : "error " + std::to_string(code);
    return false;
#else
#ifdef RENAME_NOREPLACE
    // RENAME_NOREPLACE makes the check and the rename one atomic step that fails with EEXIST when
    // the target exists; EINVAL or ENOSYS mean the file system or kernel lacks it, so control
    // falls through to the hard link.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        why = errno == EEXIST ? "a file of that name appeared meanwhile" : std::generic_category().message(errno);
        return false;
    }
#endif
    // A file system without the atomic rename: a hard link refuses an
    // existing name just as well.
    if (link(from.c_str(), to.c_str()) == 0) {
        // After the link the data has two names; unlinking the temporary leaves only the target.
        unlink(from.c_str());
        return true;
    }
    why = errno == EEXIST ? "a file of that name appeared meanwhile" : std::generic_category().message(errno);
    return false;
#endif
}

std::string CopyEntry(std::ifstream& in, const ProductEntry& entry, const fs::path& temporary,
                      std::vector<char>& buffer, const std::string& package)
{
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return "cannot create " + Shown(temporary);
    // The stream is shared by all entries; seekg does nothing while failbit is set, so the state
    // is cleared before each entry is positioned.
    in.clear();
    in.seekg(static_cast<std::streamoff>(entry.offset));
    std::uint64_t left = entry.size;
    while (left > 0) {
        const std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
        in.read(buffer.data(), static_cast<std::streamsize>(want));
        // A short read means the package ends before the directory says the entry does, or the
        // read failed; WriteEntry then removes the partial temporary.
        if (static_cast<std::size_t>(in.gcount()) != want) {
            return "cannot read " + Quoted(package) + ": it ended or failed inside " + Quoted(entry.name);
        }
        out.write(buffer.data(), static_cast<std::streamsize>(want));
        if (!out) return "writing " + Shown(temporary) + " failed (is the disk full?)";
        left -= want;
    }
    // Closing flushes the last buffered bytes, so a write failure may show only here.
    out.close();
    if (out.fail()) return "writing " + Shown(temporary) + " failed (is the disk full?)";
    return {};
}

std::string WriteEntry(std::ifstream& in, const Target& target, bool force, std::vector<char>& buffer,
                       const std::string& package)
{
    // With the kind ".extract-", the temporary is "<target>.extract-<number>.tmp" in the target's
    // own folder, so the rename below moves no data.
    const fs::path temporary = FreshTemporaryPath(target.path.string(), ".extract-");
    if (temporary.empty()) return "cannot find a free temporary name beside " + Shown(target.path);
    std::string fault = CopyEntry(in, target.entry, temporary, buffer, package);
    if (fault.empty()) {
        // With force, std::filesystem::rename replaces an existing plain file at the target.
        if (force) {
            std::error_code error;
            fs::rename(temporary, target.path, error);
            if (error) fault = "cannot write " + Shown(target.path) + ": " + error.message();
        } else if (std::string why; !RenameWithoutReplacing(temporary, target.path, why)) {
            fault = "cannot write " + Shown(target.path) + ": " + why;
        }
    }
    // A fault from either the copy or the rename removes the temporary, so no partial file stays
    // behind; a failed removal is ignored because the fault already explains the stop.
    if (!fault.empty()) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return fault;
}

// Every target checked before the first is written: an existing file (or
// two entries landing on one file) without --force, and anything there that
// is not a plain file, refuse the whole extraction.
std::string PlanTargets(const unsigned char* directory, const fs::path& folder, bool force,
                        std::vector<Target>& targets)
{
    // Keys are lower-cased names, so "Setup.exe" and "setup.exe" count as one target. With force,
    // the first index stays in the map and both targets are kept in order, so the later entry's
    // write replaces the earlier one.
    std::map<std::string, std::uint32_t> seen;  // by lower-cased name: Windows folders ignore case
    const std::uint32_t count = EntryCountOf(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        Target target{EntryOf(directory, i), {}};
        target.path = folder / fs::path(target.entry.name);
        if (auto [it, fresh] = seen.emplace(AsciiLower(target.entry.name), i); !fresh && !force) {
            return "entries " + std::to_string(it->second) + " and " + std::to_string(i) + " would both be written to " +
                   Shown(target.path) + "; give --force to keep the later one";
        }
        std::error_code error;
        // symlink_status inspects a link itself rather than what it points to, so a dangling link
        // still counts as something already there.
        const fs::file_type type = fs::symlink_status(target.path, error).type();
        if (type != fs::file_type::not_found) {
            // Folders, devices and other non-files refuse even with force; a symlink is treated
            // like a plain file.
            if (type != fs::file_type::regular && type != fs::file_type::symlink) {
                return Shown(target.path) + " is there and is not a file";
            }
            if (!force) return Shown(target.path) + " is already there; give --force to replace it";
        }
        targets.push_back(target);
    }
    return {};
}

}  // namespace

// Every refusal returns before anything is written; only the loop at the end writes files.
ExtractResult ExtractPackage(const ExtractRequest& request, std::ostream& out)
{
    ExtractResult result;
    PackageView view;
    if (std::string fault = ReadPackageView(request.package, view); !fault.empty()) {
        result.packageFault = fault;
        return result;
    }
    // Whatever the stub would refuse is refused here, in the same words: a
    // damaged seal, and names that are no plain file names.
    if (std::string fault = VerifyFault(view); !fault.empty()) {
        result.packageFault = request.package + ": " + fault;
        return result;
    }

    const fs::path folder(request.folder);
    std::error_code error;
    // status follows links, so a link to a folder counts as a folder; a missing folder passes here
    // and is created only after planning succeeds.
    const fs::file_type folderType = fs::status(folder, error).type();
    if (folderType != fs::file_type::not_found && folderType != fs::file_type::directory) {
        result.writeFault = Shown(folder) + " is not a folder to write into";
        return result;
    }
    std::vector<Target> targets;
    // Planning comes before create_directories, so a refused plan leaves no new folder behind.
    if (result.writeFault = PlanTargets(view.directory.data(), folder, request.force, targets);
        !result.writeFault.empty()) {
        return result;
    }
    // An already existing folder is no error for create_directories.
    fs::create_directories(folder, error);
    if (error) {
        result.writeFault = "cannot create the folder " + Shown(folder) + ": " + error.message();
        return result;
    }

    std::ifstream in(request.package, std::ios::binary);
    if (!in.is_open()) {
        result.writeFault = "cannot read " + Quoted(request.package) + ": it cannot be opened for reading";
        return result;
    }
    // One 1 MiB buffer serves every entry, so memory use does not grow with entry size.
    std::vector<char> buffer(1 << 20);
    std::size_t written = 0;
    for (const Target& target : targets) {
        // The first failing entry stops the loop; with five targets and a failure on the third,
        // the fault ends "(2 of 5 files written before it)".
        if (std::string fault = WriteEntry(in, target, request.force, buffer, request.package); !fault.empty()) {
            result.writeFault = fault + " (" + std::to_string(written) + " of " + std::to_string(targets.size()) +
                                " files written before it)";
            return result;
        }
        ++written;
        // The "wrote" line is printed only after the rename has put the whole file in place.
        out << "wrote " << target.path.string() << '\n';
    }
    return result;
}
