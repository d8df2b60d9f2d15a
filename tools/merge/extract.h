// Taking the files back out of a package: every entry written into a folder
// under its stored name.
#pragma once

#include <ostream>
#include <string>

struct ExtractRequest {
    std::string package;
    std::string folder;  // created when it is missing
    bool force = false;  // replace files that are already there
};

struct ExtractResult {
    // Why the package itself was refused (it would not pass --verify), in
    // --verify's own words; nothing is written then.
    std::string packageFault;
    // Why the files could not all be written; those written before it stay,
    // each of them whole.
    std::string writeFault;
};

// Checks the package as --verify does (branding, directory, names, seal) and
// every target name before it writes anything; then writes each entry into a
// temporary file beside its target and renames it into place, so no file is
// ever left half written. Prints "wrote PATH" for each file on out.
ExtractResult ExtractPackage(const ExtractRequest& request, std::ostream& out);
