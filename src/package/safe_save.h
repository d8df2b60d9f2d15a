// Saving a file without touching anything the user did not name: the new
// bytes go to a temporary file of our own beside the target, and only a
// whole one takes the target's place.
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

// The attempt-th name (from 1) for a temporary file beside target:
// "<name>.<attempt>.partial", or, where that would be longer than maxPath
// or its name longer than maxName, "~<attempt>.partial" and then
// "~<attempt>" in the same folder. Empty when not even that fits.
std::string TemporaryPathBeside(const std::string& target, unsigned attempt, std::size_t maxPath = kMaxPathLength,
                                std::size_t maxName = kMaxNameLength);

// One save of one file. The temporary file is made under a name nothing
// had, so no file of the user's and no link planted under a guessable name
// is ever opened, truncated or removed; on every way out but a commit that
// succeeds, the temporary file goes and the target is as it was.
class SafeSave {
public:
    // Makes the temporary file; check with IsOpen.
    explicit SafeSave(std::string target);
    ~SafeSave() { Abandon(); }
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    // The temporary file, open for writing.
    FileHandle Handle() const { return file_.Get(); }
    const std::string& TemporaryPath() const { return temporary_; }

    // Closes the temporary file and puts it in the target's place (see
    // Platform::ReplaceFile). False when the close or the replacement
    // fails; the temporary file is then gone.
    bool Commit();
    // Closes and removes the temporary file; the target is not touched.
    void Abandon();

private:
    std::string target_;
    std::string temporary_;  // empty until one is made, and again once it is gone
    File file_;
};
