#include "package/safe_save.h"

#include <utility>

namespace {

// Names taken by others (earlier runs cut short, files of the user's, names
// planted on purpose) are passed over up to this many times.
constexpr unsigned kAttempts = 100;

}  // namespace

std::string TemporaryPathBeside(const std::string& target, unsigned attempt, std::size_t maxPath,
                                std::size_t maxName)
{
    const std::size_t slash = target.rfind(kPathSeparator);
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = target.substr(folder.size());
    const std::string number = std::to_string(attempt);
    for (const std::string& candidate : {name + "." + number + ".partial", "~" + number + ".partial", "~" + number}) {
        if (candidate.size() <= maxName && folder.size() + candidate.size() <= maxPath) return folder + candidate;
    }
    return {};
}

SafeSave::SafeSave(std::string target) : target_(std::move(target))
{
    for (unsigned attempt = 1; attempt <= kAttempts; ++attempt) {
        const std::string candidate = TemporaryPathBeside(target_, attempt);
        if (candidate.empty()) return;
        FileHandle handle = kInvalidFile;
        switch (Sys().CreateNewFile(candidate, handle)) {
        case CreateNewResult::Created:
            temporary_ = candidate;
            file_ = File(handle);
            return;
        case CreateNewResult::AlreadyExists:
            continue;
        case CreateNewResult::Failed:
            return;
        }
    }
}

bool SafeSave::Commit()
{
    if (!IsOpen()) return false;
    // A failed close may mean bytes that never reached the disk.
    if (file_.Close() && Sys().ReplaceFile(temporary_, target_)) {
        temporary_.clear();
        return true;
    }
    Abandon();
    return false;
}

void SafeSave::Abandon()
{
    file_.Close();
    if (!temporary_.empty()) Sys().DeleteFile(std::exchange(temporary_, std::string()));
}
