/*
 * Runs the larkspan-merge command line: it turns the argument list into a CommandLine naming one
 * mode, then builds a package, lists or verifies one, extracts one, or prints help or the version,
 * and maps each outcome to an exit code. ParseCommandLine checks every option combination before
 * any file is opened, so a usage fault never leaves a partial output. A merge without --stub gets
 * its stub from the tool's own path through DefaultStub. Results go to out; diagnostics go to err
 * behind the tool prefix, and RunMergeTool turns any escaping exception into a refused exit.
 */
#include "merge/cli.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "larkspan_version.h"
#include "merge/extract.h"
#include "merge/inspect.h"
#include "package/paths.h"

// Where an installed builder's stubs lie, from the folder the builder is in.
#ifndef LARKSPAN_STUB_FROM_TOOL
#define LARKSPAN_STUB_FROM_TOOL "../share/larkspan/"
#endif

namespace {

#ifdef _WIN32
constexpr char kStubFileName[] = "larkspan.exe";
// On Windows ':' also counts as a folder separator, so a drive-relative "C:a.txt" has a folder
// part and the file name "a.txt".
constexpr char kNameSeparators[] = "/\\:";
#else
constexpr char kStubFileName[] = "larkspan";
constexpr char kNameSeparators[] = "/";
#endif

// Prefix written before every diagnostic sent to err.
constexpr char kTool[] = "larkspan-merge: ";

// "--title T" and "--title=T"; value is filled from the next argument when
// the option stands alone.
std::string TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& option,
                      std::optional<std::string>& value)
{
    // Returns an empty string on success, or else the fault text. A standalone option consumes the
    // next argument whatever it looks like and advances i past it. For example, "--title --terms"
    // sets the title to "--terms". "--title=" gives an empty value, which is accepted here.
    const std::string& a = args[i];
    std::string text;
    if (a.size() > option.size() && a.compare(0, option.size(), option) == 0 && a[option.size()] == '=') {
        text = a.substr(option.size() + 1);
    } else if (i + 1 < args.size()) {
        text = args[++i];
    } else {
        return option + " needs a value";
    }
    // The duplicate check comes after the value is consumed, so a repeated option fails whichever
    // form it uses.
    if (value) return option + " given twice";
    value = text;
    return {};
}

// Matches the exact option, or "--opt=VALUE" for long options only. "--titles" does not match
// "--title", and "-o=x" falls through to unknown option.
bool Names(const std::string& a, const std::string& option)
{
    return a == option || (a.size() > option.size() && a.compare(0, option.size(), option) == 0 &&
                           a[option.size()] == '=' && option.starts_with("--"));
}

}  // namespace

// Printed verbatim by --help. The preprocessor picks the default-stub paragraph so it matches
// kStubFileName and LARKSPAN_STUB_FROM_TOOL on each platform.
const char kHelpText[] =
    "Usage:\n"
    "  larkspan-merge -o OUT [--stub STUB] [--title T] [--publisher P] [--link URL]\n"
    "                 [--alt-title A] [--use-defaults] [--terms] [--extract-option] ITEM...\n"
    "  larkspan-merge --list PACKAGE\n"
    "  larkspan-merge --verify PACKAGE\n"
    "  larkspan-merge --extract PACKAGE [DIR] [--force]\n"
    "  larkspan-merge --help | --version\n"
    "\n"
    "Builds a package: a copy of the stub with the ITEM files appended in the order\n"
    "given, their directory entries filled in, the branding sealed with its\n"
    "checksum and the directory and items with a digest (XXH3-128) that the stub\n"
    "checks before it shows or opens any of them. OUT is written through a\n"
    "temporary file beside it and replaced only when the package is complete; it\n"
    "takes the stub's file mode.\n"
    "\n"
    "  -o, --output OUT   the package to write\n"
#ifdef _WIN32
    "  --stub STUB        the stub to merge into (default: larkspan.exe beside\n"
    "                     this tool, else the one installed with it in\n"
    "                     ..\\share\\larkspan)\n"
#else
    "  --stub STUB        the stub to merge into (default: larkspan beside this\n"
    "                     tool, else the one installed with it in\n"
    "                     ../share/larkspan)\n"
#endif
    "  --title T          package title (at most 59 bytes)\n"
    "  --publisher P      publisher name (at most 99 bytes)\n"
    "  --link URL         publisher link (at most 795 bytes)\n"
    "  --alt-title A      alternate title, shown when the title is empty (at most\n"
    "                     103 bytes, not beginning with 12345); default: left as\n"
    "                     the stub has it (unset)\n"
    "  --use-defaults     the stub shows its built-in publisher texts and no title;\n"
    "                     no texts are written and no checksum is used (cannot be\n"
    "                     combined with the four text options)\n"
    "  --terms            the package asks the user to accept its terms of use\n"
    "  --extract-option   the product form offers to save a product to a file\n"
    "  --                 every later argument is an ITEM\n"
    "Options taking a value also accept --option=VALUE.\n"
    "\n"
    "ITEM is PATH, stored under its file name, or NAME=PATH, stored under NAME.\n"
    "The argument is split at its first '=' only when the text before it contains\n"
    "no '/' (nor '\\' or ':' on Windows); so a file whose name holds '=' is given\n"
    "with a folder part, e.g. ./a=b.txt. Names are at most 91 bytes, must be\n"
    "usable as Windows file names (no / \\ : < > \" | ? * or control characters, no\n"
    "trailing dot or space, no device name such as CON or NUL.txt). 1 to 100 items.\n"
    "The builder refuses a package its stub would refuse (no index.html or\n"
    "index.htm, no REPLACEPRODUCTS in it, two items stored as one file) and an\n"
    "output that is the stub or an item; see the README's common mistakes.\n"
    "\n"
    "--list prints one \"key: value\" line for each of: file, length, platform\n"
    "(Windows 32-bit | Linux MACHINE | unknown (...)), signature\n"
    "(none | present (certificate table at OFFSET, SIZE bytes) | damaged (...) |\n"
    "not a Windows program), branding block, directory block (block offsets),\n"
    "title, alternate title (unset | the text), publisher name,\n"
    "publisher link, use-defaults, extract option, terms (the stored numbers),\n"
    "checksum (valid | invalid (...) | not used), state (merged | unmerged stub),\n"
    "entry count, directory (valid | fault: ...), payload digest (none |\n"
    "XXH3-128, valid (version N) | XXH3-128, invalid (...) (version N) |\n"
    "unknown version N); then for a\n"
    "merged package one line per entry:\n"
    "entry<TAB>slot<TAB>offset<TAB>size<TAB>class<TAB>name, class being index page,\n"
    "help page, picture or product. Control characters are shown as \\xNN.\n"
    "--verify exits 0 when the stub would show the package (branding check,\n"
    "merged, entries present, directory valid, payload digest valid when there is\n"
    "one, an index page holding REPLACEPRODUCTS) and 1 with the reason\n"
    "otherwise. A signature added after merging lies behind the payload and does\n"
    "not count against the package; --verify then prints a \"signature:\" line\n"
    "too. Merging a signed stub works but breaks its\n"
    "signature (a warning says so): sign the finished package instead.\n"
    "\n"
    "--extract writes every entry of PACKAGE into DIR (default: the current\n"
    "folder, created when missing) under its stored name. It first checks the\n"
    "package as --verify does, seal and names included, and writes nothing from\n"
    "a package --verify refuses. It refuses to replace an existing file (or to\n"
    "write two entries to one file) unless --force is given; each file is\n"
    "written to a temporary name beside it and renamed into place, so it is\n"
    "there whole or not at all.\n"
    "--version prints the version of this tool and of the stubs built with it.\n"
    "\n"
    "Exit codes: 0 done; 1 --list, --verify or --extract found no (good) package;\n"
    "2 bad usage, no package written, or the files not all extracted.\n";

std::string FileNameOfArgument(const std::string& path)
{
    // Keeps what follows the last separator. "dir/a.txt" gives "a.txt", "dir/" gives an empty
    // name, and a path with no separator is returned whole.
    const auto at = path.find_last_of(kNameSeparators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

MergeItem ItemFromArgument(const std::string& argument)
{
    // Splits only when '=' is not the first character and no separator comes before it;
    // find_first_of returns npos when there is none, which is greater than any index. "a=b.txt"
    // gives name "a" and path "b.txt". "./a=b.txt" has '/' at 1 before '=' at 3, so it is one path
    // stored as "a=b.txt". "=x" is stored under "=x". "name=" yields an empty path, which
    // ParseCommandLine rejects.
    const auto equals = argument.find('=');
    if (equals != std::string::npos && equals > 0 &&
        argument.find_first_of(kNameSeparators) > equals) {
        return {argument.substr(0, equals), argument.substr(equals + 1)};
    }
    return {FileNameOfArgument(argument), argument};
}

std::string StubBesideTool(const std::string& toolPath)
{
    // An unknown tool location gives an empty stub path, which RunMerge reports as needing --stub.
    if (toolPath.empty()) return {};
    return FolderOf(toolPath) + kStubFileName;
}

std::string DefaultStub(const std::string& toolPath)
{
    const std::string beside = StubBesideTool(toolPath);
    if (beside.empty()) return {};
    std::error_code error;
    // The error_code overload keeps a failed existence check from throwing; such a failure counts
    // as absent, and the next candidate is tried.
    if (std::filesystem::exists(std::filesystem::path(beside), error)) return beside;
    const std::string installed = FolderOf(toolPath) + LARKSPAN_STUB_FROM_TOOL + kStubFileName;
    if (std::filesystem::exists(std::filesystem::path(installed), error)) return installed;
    // When neither candidate exists, the beside-the-tool path is still returned, so the failure
    // later names that file.
    return beside;  // the one the message names
}

std::string ParseCommandLine(const std::vector<std::string>& args, CommandLine& line)
{
    // Resets the whole CommandLine so nothing from an earlier parse survives into this one.
    line = CommandLine{};
    std::optional<std::string> output, stub, list, verify, extract;
    PackageSettings& s = line.merge.settings;
    std::vector<std::string> items;
    bool onlyItems = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Empty arguments, a lone "-" and anything after "--" are positional, even "--help" once
        // "--" has been seen.
        if (onlyItems || a.empty() || a[0] != '-' || a == "-") {
            items.push_back(a);
            continue;
        }
        std::string fault;
        if (a == "--") {
            onlyItems = true;
        } else if (a == "--help" || a == "-h") {
            // Help and version return at once; arguments after them are not examined, but a fault
            // in an earlier argument has already been returned.
            line.mode = ToolMode::Help;
            return {};
        } else if (a == "--version") {
            line.mode = ToolMode::Version;
            return {};
        } else if (a == "-o") {
            fault = TakeValue(args, i, "-o", output);
        } else if (Names(a, "--output")) {
            fault = TakeValue(args, i, "--output", output);
        } else if (Names(a, "--stub")) {
            fault = TakeValue(args, i, "--stub", stub);
        } else if (Names(a, "--title")) {
            fault = TakeValue(args, i, "--title", s.title);
        } else if (Names(a, "--publisher")) {
            fault = TakeValue(args, i, "--publisher", s.publisherName);
        } else if (Names(a, "--link")) {
            fault = TakeValue(args, i, "--link", s.publisherLink);
        } else if (Names(a, "--alt-title")) {
            fault = TakeValue(args, i, "--alt-title", s.altTitle);
        } else if (Names(a, "--list")) {
            fault = TakeValue(args, i, "--list", list);
        } else if (Names(a, "--verify")) {
            fault = TakeValue(args, i, "--verify", verify);
        } else if (Names(a, "--extract")) {
            fault = TakeValue(args, i, "--extract", extract);
        } else if (a == "--force") {
            line.force = true;
        } else if (a == "--use-defaults") {
            s.useDefaults = true;
        } else if (a == "--terms") {
            s.terms = true;
        } else if (a == "--extract-option") {
            s.extractOption = true;
        } else {
            fault = "unknown option " + a;
        }
        if (!fault.empty()) return fault;
    }

    // Items are left out on purpose because --extract takes its folder as the one positional
    // argument.
    const bool mergeOptions = output || stub || s.title || s.publisherName || s.publisherLink || s.altTitle ||
                              s.useDefaults || s.terms || s.extractOption;
    // --extract is checked first, so its own combination messages take precedence. "--extract
    // p.pkg out" sets package "p.pkg" and folder "out"; with no item the folder is ".".
    if (extract) {
        if (list || verify) return "--extract cannot be combined with --list or --verify";
        if (mergeOptions) return "--extract takes only the package, the folder and --force";
        if (items.size() > 1) return "--extract takes one folder to write into";
        line.mode = ToolMode::Extract;
        line.package = *extract;
        line.folder = items.empty() ? "." : items[0];
        if (line.package.empty()) return "the package path is empty";
        if (line.folder.empty()) return "the folder path is empty";
        return {};
    }
    // Reached only when --extract is absent, so --force in any other mode is a usage fault.
    if (line.force) return "--force goes only with --extract";
    if (list || verify) {
        if (list && verify) return "--list and --verify cannot be combined";
        // List and verify read a package and take no items or merge options.
        if (mergeOptions || !items.empty()) {
            return std::string(list ? "--list" : "--verify") + " takes only the package to read";
        }
        line.mode = list ? ToolMode::List : ToolMode::Verify;
        line.package = list ? *list : *verify;
        if (line.package.empty()) return "the package path is empty";
        return {};
    }

    // Every remaining case is a merge, so -o is required. The number of items is not checked here.
    if (!output) return "missing -o OUT (the package to write)";
    if (output->empty()) return "the output path is empty";
    if (stub && stub->empty()) return "the stub path is empty";
    line.mode = ToolMode::Merge;
    line.merge.outputPath = *output;
    // An empty stub path means no --stub was given; RunMerge resolves it through DefaultStub.
    line.merge.stubPath = stub.value_or("");
    for (const std::string& item : items) {
        MergeItem parsed = ItemFromArgument(item);
        if (parsed.path.empty()) return "the item " + item + " names no file";
        line.merge.items.push_back(parsed);
    }
    return {};
}

namespace {

// Takes the request by value so the resolved stub path can be filled in without touching the
// caller's CommandLine.
int RunMerge(MergeRequest request, const std::string& toolPath, std::ostream& out, std::ostream& err)
{
    if (request.stubPath.empty()) {
        request.stubPath = DefaultStub(toolPath);
        if (request.stubPath.empty()) {
            err << kTool << "cannot tell where this tool lies, so no stub beside it; give --stub STUB\n";
            return kExitRefused;
        }
    }
    const MergeResult result = MergePackage(request);
    if (!result.error.empty()) {
        err << kTool << result.error << '\n';
        return kExitRefused;
    }
    // Warnings are printed only after a successful merge; an error returns before them.
    for (const std::string& warning : result.warnings) err << kTool << "warning: " << warning << '\n';
    out << "wrote " << request.outputPath << " with " << request.items.size()
        << (request.items.size() == 1 ? " item\n" : " items\n");
    return kExitOk;
}

int RunInspect(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    PackageView view;
    // An unreadable package fails both --list and --verify with exit code kExitFailed.
    if (std::string fault = ReadPackageView(line.package, view); !fault.empty()) {
        err << kTool << fault << '\n';
        return kExitFailed;
    }
    if (line.mode == ToolMode::List) {
        // Listing succeeds for any package that can be read, even one that verification would
        // refuse.
        WriteListing(view, out);
        return kExitOk;
    }
    // VerifyFault returns an empty string when the package passes.
    if (std::string fault = VerifyFault(view); !fault.empty()) {
        err << kTool << line.package << ": " << fault << '\n';
        return kExitFailed;
    }
    out << "ok: " << line.package << '\n';
    // Only a signature worth a word: an unsigned package reads as it always has.
    if (view.signature.state == PeSignatureState::Signed || view.signature.state == PeSignatureState::Damaged) {
        out << "signature: " << DescribePeSignature(view.signature) << '\n';
    }
    return kExitOk;
}

int RunExtract(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    // A fault in the package itself and a failure to write files map to different exit codes, as
    // the help text's exit-code paragraph describes.
    const ExtractResult result = ExtractPackage({line.package, line.folder, line.force}, out);
    if (!result.packageFault.empty()) {
        err << kTool << result.packageFault << '\n';
        return kExitFailed;
    }
    if (!result.writeFault.empty()) {
        err << kTool << result.writeFault << '\n';
        return kExitRefused;
    }
    return kExitOk;
}

}  // namespace

// Single entry point for the tool. toolPath is consulted only when a merge has no --stub. The
// return value is the process exit code.
int RunMergeTool(const std::vector<std::string>& args, const std::string& toolPath, std::ostream& out,
                 std::ostream& err)
{
    try {
        CommandLine line;
        if (std::string fault = ParseCommandLine(args, line); !fault.empty()) {
            // Every parse fault goes to err with a pointer to --help and ends in kExitRefused.
            err << kTool << fault << "\nTry 'larkspan-merge --help'.\n";
            return kExitRefused;
        }
        switch (line.mode) {
        case ToolMode::Help: out << kHelpText; return kExitOk;
        // The version macro is joined to the surrounding literals at compile time.
        case ToolMode::Version: out << "larkspan-merge " LARKSPAN_VERSION_TEXT "\n"; return kExitOk;
        case ToolMode::Extract: return RunExtract(line, out, err);
        case ToolMode::Merge: return RunMerge(line.merge, toolPath, out, err);
        case ToolMode::List:
        case ToolMode::Verify: return RunInspect(line, out, err);
        }
    } catch (const std::exception& e) {
        // Any exception from parsing or from the modes ends here and falls through to
        // kExitRefused.
        err << kTool << e.what() << '\n';
    } catch (...) {
        err << kTool << "unexpected failure\n";
    }
    // Also reached if line.mode matches none of the switch cases.
    return kExitRefused;
}
