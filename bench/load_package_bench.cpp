// How long loading a package takes next to plain cp of the same files, and
// how composing the index page grows with the page's size.
//
//   load_package_bench [FOLDER]   (default: $TMPDIR or /tmp)
//
// Loading: 200 pages and pictures (100 MiB) behind stand-in stub bytes, as two
// packages of 100 entries (a directory has 100 slots); LoadPackage of both into
// a fresh work folder against `cp SRC/* DST/` of the same 200 files into a
// fresh folder, in 45 rounds; medians and fastest runs compared. The same
// packages sealed with the payload digest are loaded in the same rounds, so
// the check's cost shows against the unsealed load, next to a second unsealed
// load that shows how far two identical loads differ on the machine.
// Composing: pages of 1 MiB and 16 MiB with a tag every 100 bytes, each
// composed in a process of its own as at start-up, and repeated in one
// process for comparison. Prints the figures; the exit code says only whether
// the runs worked.
//
// For bench/peers.sh, single runs that print their milliseconds:
//   --peers-make FOLDER          the 200 files (FOLDER/files) and the two packages
//   --peers-load FOLDER WORK     LoadPackage of both packages into WORK
//   --product-make FOLDER        a 256 MiB product and a package holding it
//   --product-activate FOLDER WORK   its activation copy into WORK
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/user_messages.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "framework/application.h"
#include "package/block_layout.h"
#include "package/branding.h"
#include "package/embedded_blocks.h"
#include "package/package_check.h"
#include "package/payload_digest.h"
#include "package/program_file.h"
#include "page/compose_index_page.h"
#include "framework/backend.h"
#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The real platform, except that the running module is the bench's package.
class BenchPlatform final : public ForwardingPlatform {
public:
    BenchPlatform() : ForwardingPlatform(NativePlatform()) {}

    // The package the next load reads.
    std::string module;

    std::string GetModuleFileName() override { return module; }
    [[noreturn]] void ExitProcess(int code) override { std::_Exit(code); }
};

// No windows: messages go to the terminal.
class BenchBackend final : public FrameworkBackend {
public:
    BenchBackend() { AfxInstallBackend(this); }
    ~BenchBackend() override { AfxInstallBackend(nullptr); }
    bool CreateFrame(CFrameWnd&, const CREATESTRUCT&) override { return false; }
    bool CreateView(CHtmlView&, CFrameWnd&) override { return false; }
    bool GetWindowPlacement(CFrameWnd&, FramePlacement&) override { return false; }
    bool SetWindowPlacement(CFrameWnd&, const FramePlacement&) override { return false; }
    void ShowWindow(CFrameWnd&, int) override {}
    void UpdateWindow(CFrameWnd&) override {}
    void RemoveMenu(CFrameWnd&) override {}
    void SetWindowText(CFrameWnd&, const std::string&) override {}
    std::string GetWindowText(CFrameWnd&) override { return {}; }
    void DestroyWindow(CWnd& window) override { window.native = nullptr; }
    void PostClose(CFrameWnd&) override {}
    void Navigate2(CHtmlView&, const std::string&) override {}
    bool PreTranslateDefault(CHtmlView&, WindowMessage&) override { return false; }
    int RunMessageLoop(CWinApp&) override { return 0; }
    int MessageBox(CWnd*, const std::string& text, const std::string& caption, unsigned) override
    {
        std::fprintf(stderr, "message [%s]: %s\n", caption.c_str(), text.c_str());
        return IdOk;
    }
    bool GetSaveFileName(CWnd*, const SaveFileRequest&, std::string&) override { return false; }
    short GetKeyState(int) override { return 0; }
};

constexpr int kFiles = 200;
constexpr int kPackages = 2;  // 100 slots each
constexpr std::size_t kPayloadBytes = 100u << 20;
constexpr std::size_t kStubBytes = 356352;  // the size of a real stub's image
constexpr int kRuns = 7;
// Loads vary with the disk's write-back and the machine's neighbours more
// than composing does: more runs.
constexpr int kLoadRuns = 45;

struct Directory {
    std::array<unsigned char, block::kDirectorySize> bytes{};
    std::uint32_t count = 0;

    std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

    // Seals program as the builder does, with this block inside its stub at
    // kSealedDirectoryAt: the sealed block, and the program file it seals.
    bool Seal(const std::string& program, std::string& sealedProgram);

    void Add(const std::string& name, std::uint32_t offset, std::uint32_t size)
    {
        unsigned char* slot = bytes.data() + block::SlotAt(count++);
        block::WriteU32(slot + block::kEntryOffsetAt, offset);
        block::WriteU32(slot + block::kEntrySizeAt, size);
        std::memcpy(slot + block::kEntryNameAt, name.c_str(), name.size() + 1);
        block::WriteU32(bytes.data() + block::kEntryCountAt, count);
    }
};

// Bytes that neither compress nor repeat (pictures), or text (pages).
std::string Contents(std::size_t size, std::uint64_t seed, bool text)
{
    std::string s(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = text ? static_cast<char>('a' + x % 26) : static_cast<char>(x >> 24);
    }
    return s;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The processor time of the whole process: the payload check's helper thread
// counts with the thread that waits for it.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The fastest run: what the code costs when nothing else on the machine
// gets in its way.
double Fastest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

std::string Join(const std::vector<double>& v, double scale)
{
    std::string s;
    char buf[32];
    for (double d : v) {
        std::snprintf(buf, sizeof buf, "%s%.1f", s.empty() ? "" : " ", d * scale);
        s += buf;
    }
    return s;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::uint32_t kSealedDirectoryAt = 4096;

bool Directory::Seal(const std::string& program, std::string& sealedProgram)
{
    std::vector<unsigned char> file(program.begin(), program.end());
    std::memcpy(file.data() + kSealedDirectoryAt, bytes.data(), bytes.size());
    if (!payload_digest::SealV2(file, kSealedDirectoryAt, kStubBytes)) return false;
    std::memcpy(bytes.data(), file.data() + kSealedDirectoryAt, bytes.size());
    sealedProgram.assign(file.begin(), file.end());
    return true;
}

struct Package {
    fs::path file;
    fs::path sealedFile;  // the same with the payload digest
    Directory directory;
    Directory sealed;
};

// The 200 files under base/files and the two packages holding them; returns
// the program files' total size, or 0 when the sealing fails.
std::size_t MakePackages(const fs::path& base, Package (&packages)[kPackages])
{
    const fs::path source = base / "files";
    fs::create_directories(source);
    const std::size_t each = kPayloadBytes / kFiles;
    std::size_t programBytes = 0;
    for (int p = 0; p < kPackages; ++p) {
        Package& package = packages[p];
        std::string program(kStubBytes, 'S');
        for (int slot = 0; slot < kFiles / kPackages; ++slot) {
            const int i = p * (kFiles / kPackages) + slot;
            char name[32];
            if (slot == 0) {
                std::snprintf(name, sizeof name, p == 0 ? "index.html" : "index.htm");
            } else if (i % 2) {
                std::snprintf(name, sizeof name, "page%03d.html", i);
            } else {
                std::snprintf(name, sizeof name, "pic%03d.jpg", i);
            }
            std::string bytes = Contents(each, static_cast<std::uint64_t>(i), i % 2 == 1);
            if (slot == 0) bytes = "<html><body>ZEL_REPLACE_EBOOKNAME REPLACEPRODUCTS</body></html>\n" + bytes;
            package.directory.Add(name, static_cast<std::uint32_t>(program.size()),
                                  static_cast<std::uint32_t>(bytes.size()));
            program += bytes;
            WriteFile(source / name, bytes);
        }
        package.file = base / ("package" + std::to_string(p));
        WriteFile(package.file, program);
        package.sealed = package.directory;
        std::string sealedProgram;
        if (!package.sealed.Seal(program, sealedProgram)) {
            std::fprintf(stderr, "bench: the package cannot be sealed\n");
            return 0;
        }
        package.sealedFile = base / ("package" + std::to_string(p) + ".sealed");
        WriteFile(package.sealedFile, sealedProgram);
        WriteFile(base / ("package" + std::to_string(p) + ".dir"), package.directory.Text());
        WriteFile(base / ("package" + std::to_string(p) + ".sealed.dir"), package.sealed.Text());
        programBytes += program.size();
    }
    return programBytes;
}

// LoadPackage against cp; false when a load fails. A directory holds at most
// 100 entries, so the 200 files come as two packages of 100, loaded one after
// the other into the same work folder.
bool BenchLoading(const fs::path& base, BenchPlatform& platform, CLarkspanApp& app)
{
    const fs::path source = base / "files";
    Package packages[kPackages];
    const std::size_t programBytes = MakePackages(base, packages);
    if (programBytes == 0) return false;

    // Both packages into a fresh work folder, through the unsealed or the
    // sealed directories; the seconds it took, or a negative number. cpu gets
    // the processor time of the process, in the kernel's copying included.
    const auto loadAll = [&](const fs::path& work, bool sealed, double& cpu) {
        fs::create_directory(work);
        workFolderPath = work.string() + "/";
        ::sync();  // the last run's write-back must not land in this one
        const auto start = Clock::now();
        const double cpuStart = ProcessCpuSeconds();
        for (const Package& package : packages) {
            platform.module = (sealed ? package.sealedFile : package.file).string();
            UseBlocksForTesting(nullptr, (sealed ? package.sealed : package.directory).bytes.data());
            if (!app.LoadPackage()) return -1.0;
        }
        const double seconds = Seconds(Clock::now() - start);
        cpu = ProcessCpuSeconds() - cpuStart;
        UseBlocksForTesting(nullptr, nullptr);
        const auto written = std::distance(fs::directory_iterator(work), fs::directory_iterator());
        if (written != kFiles) {
            std::fprintf(stderr, "bench: %ld files loaded, not %d\n", static_cast<long>(written), kFiles);
            return -1.0;
        }
        return seconds;
    };

    // Each round loads the packages three times: unsealed, sealed, and
    // unsealed again as a control, which shows how far two identical loads
    // differ on this machine. The order turns from round to round, so none
    // always meets another's write-back.
    std::vector<double> loads, sealedLoads, controlLoads, copies, loadsCpu, sealedLoadsCpu;
    for (int run = 0; run < kLoadRuns; ++run) {
        const fs::path copy = base / ("copy" + std::to_string(run));
        fs::create_directory(copy);
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (run + turn) % 3;  // 0 unsealed, 1 sealed, 2 control
            const fs::path work = base / ("work" + std::to_string(run) + "-" + std::to_string(which));
            double cpu = 0;
            const double seconds = loadAll(work, which == 1, cpu);
            if (seconds < 0) return false;
            (which == 0 ? loads : which == 1 ? sealedLoads : controlLoads).push_back(seconds);
            if (which == 0) loadsCpu.push_back(cpu);
            if (which == 1) sealedLoadsCpu.push_back(cpu);
            fs::remove_all(work);
        }

        ::sync();
        const std::string command = "cp -- '" + source.string() + "'/* '" + copy.string() + "'/";
        const auto start = Clock::now();
        const int rc = std::system(command.c_str());
        copies.push_back(Seconds(Clock::now() - start));
        if (rc != 0) return false;
        fs::remove_all(copy);
    }

    // What the seal's check at start-up costs (the directory, the stub's
    // image, the table), apart from the copies that check each entry.
    std::vector<double> checks;
    for (int run = 0; run < kLoadRuns; ++run) {
        const auto start = Clock::now();
        for (const Package& package : packages) {
            const PackageFile file = OpenPackageFile(package.sealedFile.string(), ShowStopMessage);
            if (!file || PackageCheck(file, package.sealed.bytes.data()).outcome() != PackageCheck::Outcome::Sound) {
                std::fprintf(stderr, "bench: the sealed package does not pass its own check\n");
                return false;
            }
        }
        checks.push_back(Seconds(Clock::now() - start));
    }

    std::printf("LoadPackage, %d pages and pictures, %zu MiB, in %d packages (program files %zu bytes in all)\n",
                kFiles, kPayloadBytes >> 20, kPackages, programBytes);
    std::printf("  LoadPackage  median %7.1f ms  fastest %7.1f ms   runs: %s\n", Median(loads) * 1000,
                Fastest(loads) * 1000, Join(loads, 1000).c_str());
    std::printf("  cp           median %7.1f ms  fastest %7.1f ms   runs: %s\n", Median(copies) * 1000,
                Fastest(copies) * 1000, Join(copies, 1000).c_str());
    std::printf("  ratio LoadPackage / cp: median %.2f, fastest %.2f   (goal <= 1.10)\n",
                Median(loads) / Median(copies), Fastest(loads) / Fastest(copies));
    std::printf("  LoadPackage, sealed (payload digest checked)  median %7.1f ms  fastest %7.1f ms   runs: %s\n",
                Median(sealedLoads) * 1000, Fastest(sealedLoads) * 1000, Join(sealedLoads, 1000).c_str());
    // The median of the rounds' own ratios leaves out what drifts from round
    // to round; the control's ratio is what the machine's noise alone gives.
    std::vector<double> sealedRatios, controlRatios;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        sealedRatios.push_back(sealedLoads[i] / loads[i]);
        controlRatios.push_back(controlLoads[i] / loads[i]);
    }
    std::printf("  the digest's cost: sealed / unsealed LoadPackage, median of the rounds' ratios %.3f   "
                "(goal <= 1.10); medians %.3f, fastest %.3f\n",
                Median(sealedRatios), Median(sealedLoads) / Median(loads), Fastest(sealedLoads) / Fastest(loads));
    std::printf("  control, unsealed again / unsealed: median of the rounds' ratios %.3f; medians %.3f, "
                "fastest %.3f\n",
                Median(controlRatios), Median(controlLoads) / Median(loads), Fastest(controlLoads) / Fastest(loads));
    std::printf("  processor time of LoadPackage: unsealed median %.1f ms, sealed median %.1f ms, ratio %.3f\n",
                Median(loadsCpu) * 1000, Median(sealedLoadsCpu) * 1000, Median(sealedLoadsCpu) / Median(loadsCpu));
    std::printf("  the seal's check before the copies (directory, stub image, table): median %.1f ms, "
                "fastest %.1f ms\n",
                Median(checks) * 1000, Fastest(checks) * 1000);
    return true;
}

// A page of the given size: a body tag, then one of the four tags every 100 bytes.
std::string TaggedPage(std::size_t size)
{
    static const char* const tags[] = {"ZEL_REPLACE_LINK", "ZEL_REPLACE_NAME", "ZEL_REPLACE_EBOOKNAME",
                                       "REPLACEPRODUCTS"};
    std::string page = "<html><BODY bgColor=#2c4772>";
    page.reserve(size + 100);
    for (std::size_t i = 0; page.size() < size; ++i) {
        std::string chunk = tags[i % 4];
        chunk.resize(100, 'x');
        page += chunk;
    }
    page.resize(size);
    return page;
}

// The directory the composing runs list in their form.
void InstallComposeDirectory(Directory& directory)
{
    for (const char* name : {"index.html", "Setup.exe", "Manual.pdf", "guide.html", "help.htm", "logo.gif"}) {
        directory.Add(name, 0, 0);
    }
    UseBlocksForTesting(nullptr, directory.bytes.data());
}

double ComposeOnce(const std::string& page, std::size_t& composedSize)
{
    const auto start = Clock::now();
    std::string composed;
    const ComposeResult result = ComposeIndexPage(page, brandingValues, TheApp().BuildProductForm(), composed);
    const double seconds = Seconds(Clock::now() - start);
    composedSize = result == ComposeResult::Composed ? composed.size() : 0;
    return seconds;
}

// One composition in a process of its own, as the program composes its index
// page once per start: "--compose-once BYTES" prints seconds and output size.
int ComposeOnceMain(std::size_t pageSize)
{
    Directory directory;
    InstallComposeDirectory(directory);
    const std::string page = TaggedPage(pageSize);
    std::size_t out = 0;
    const double seconds = ComposeOnce(page, out);
    std::printf("%.9f %zu\n", seconds, out);
    return out > 0 ? 0 : 1;
}

bool FreshProcessRuns(std::size_t pageSize, std::vector<double>& runs, std::size_t& out)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int run = 0; run < kRuns; ++run) {
        const std::string command = "'" + self + "' --compose-once " + std::to_string(pageSize);
        FILE* child = popen(command.c_str(), "r");
        if (!child) return false;
        double seconds = 0;
        const bool read = std::fscanf(child, "%lf %zu", &seconds, &out) == 2;
        if (pclose(child) != 0 || !read) return false;
        runs.push_back(seconds);
    }
    return true;
}

void PrintRatio(const char* what, const std::vector<double>& small, std::size_t smallOut,
                const std::vector<double>& large, std::size_t largeOut)
{
    std::printf("%s\n", what);
    std::printf("  1 MiB page   median %7.1f ms  fastest %7.1f ms   (%zu bytes out)   runs: %s\n", Median(small) * 1000,
                Fastest(small) * 1000, smallOut, Join(small, 1000).c_str());
    std::printf("  16 MiB page  median %7.1f ms  fastest %7.1f ms   (%zu bytes out)   runs: %s\n", Median(large) * 1000,
                Fastest(large) * 1000, largeOut, Join(large, 1000).c_str());
    std::printf("  ratio 16 MiB / 1 MiB: median %.1f, fastest %.1f   (goal <= 20)\n", Median(large) / Median(small),
                Fastest(large) / Fastest(small));
}

bool BenchComposing()
{
    // As the program does it: one page per process, memory fresh for both sizes.
    std::vector<double> small, large;
    std::size_t smallOut = 0, largeOut = 0;
    if (!FreshProcessRuns(1u << 20, small, smallOut) || !FreshProcessRuns(16u << 20, large, largeOut)) return false;
    PrintRatio("ComposeIndexPage, a tag every 100 bytes, one page per fresh process (as at start-up)", small,
               smallOut, large, largeOut);

    // Repeated in one process, for comparison: the small page's buffers stay
    // in the cache and the allocator's reach, the large page's never do.
    Directory directory;
    InstallComposeDirectory(directory);
    const std::string smallPage = TaggedPage(1u << 20), largePage = TaggedPage(16u << 20);
    small.clear();
    large.clear();
    for (int run = 0; run < kRuns; ++run) small.push_back(ComposeOnce(smallPage, smallOut));
    for (int run = 0; run < kRuns; ++run) large.push_back(ComposeOnce(largePage, largeOut));
    UseBlocksForTesting(nullptr, nullptr);
    PrintRatio("The same, repeated in one process (warm memory for the small page)", small, smallOut, large, largeOut);
    return smallOut > 0 && largeOut > 0;
}

// For bench/peers.sh, which times the runs as whole processes beside cp and
// the self-extractors and alternates them.

// "--peers-make FOLDER": the 200 files in FOLDER/files and the packages.
int PeersMake(const fs::path& folder)
{
    Package packages[kPackages];
    return MakePackages(folder, packages) != 0 ? 0 : 1;
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the directory reader at a saved directory block (kept alive by the caller).
bool UseSavedDirectory(const fs::path& path, Directory& directory)
{
    const std::string bytes = FileBytes(path);
    if (bytes.size() != directory.bytes.size()) return false;
    std::memcpy(directory.bytes.data(), bytes.data(), bytes.size());
    UseBlocksForTesting(nullptr, directory.bytes.data());
    return true;
}

// "--peers-load FOLDER WORK [sealed]": LoadPackage of both packages into
// WORK (made fresh), through the sealed directories when asked (the payload
// digest checked first); prints the milliseconds the loads took.
int PeersLoad(const fs::path& folder, const fs::path& work, bool sealed, BenchPlatform& platform,
              CLarkspanApp& app)
{
    fs::create_directories(work);
    workFolderPath = work.string() + "/";
    Directory directories[kPackages];
    double seconds = 0;
    for (int p = 0; p < kPackages; ++p) {
        const fs::path file = folder / ("package" + std::to_string(p));
        if (!UseSavedDirectory(file.string() + (sealed ? ".sealed.dir" : ".dir"), directories[p])) return 1;
        platform.module = file.string() + (sealed ? ".sealed" : "");
        const auto start = Clock::now();
        if (!app.LoadPackage()) return 1;
        seconds += Seconds(Clock::now() - start);
    }
    UseBlocksForTesting(nullptr, nullptr);
    std::printf("%.3f\n", seconds * 1000);
    return 0;
}

constexpr std::size_t kProductBytes = std::size_t(256) << 20;

// "--product-make FOLDER": a 256 MiB product (FOLDER/Product.exe) and a
// package holding it after an index page and a picture.
int ProductMake(const fs::path& folder)
{
    fs::create_directories(folder);
    Directory directory;
    std::string program(kStubBytes, 'S');
    const std::string index = "<html><body>ZEL_REPLACE_EBOOKNAME REPLACEPRODUCTS</body></html>\n";
    directory.Add("index.html", static_cast<std::uint32_t>(program.size()), static_cast<std::uint32_t>(index.size()));
    program += index;
    const std::string picture = Contents(1 << 20, 1, false);
    directory.Add("logo.gif", static_cast<std::uint32_t>(program.size()), static_cast<std::uint32_t>(picture.size()));
    program += picture;
    const std::string product = Contents(kProductBytes, 2, false);
    directory.Add("Product.exe", static_cast<std::uint32_t>(program.size()), static_cast<std::uint32_t>(product.size()));
    program += product;
    WriteFile(folder / "Product.exe", product);
    WriteFile(folder / "product-package", program);
    WriteFile(folder / "product-package.dir", directory.Text());
    Directory sealed = directory;
    std::string sealedProgram;
    if (!sealed.Seal(program, sealedProgram)) return 1;
    WriteFile(folder / "product-package.sealed", sealedProgram);
    WriteFile(folder / "product-package.sealed.dir", sealed.Text());
    return 0;
}

// "--product-activate FOLDER WORK [sealed]": the activation copy of the
// product into WORK (made fresh), as choosing it does, the payload digest
// checked first when asked; prints its milliseconds.
int ProductActivate(const fs::path& folder, const fs::path& work, bool sealed, BenchPlatform& platform,
                    CLarkspanApp& app)
{
    fs::create_directories(work);
    workFolderPath = work.string() + "/";
    Directory directory;
    if (!UseSavedDirectory(folder / (sealed ? "product-package.sealed.dir" : "product-package.dir"), directory)) return 1;
    platform.module = (folder / (sealed ? "product-package.sealed" : "product-package")).string();
    const auto start = Clock::now();
    const std::string copy = app.ExtractProduct("Product", false);
    const double seconds = Seconds(Clock::now() - start);
    UseBlocksForTesting(nullptr, nullptr);
    if (copy.empty() || fs::file_size(copy) != kProductBytes) return 1;
    std::printf("%.3f\n", seconds * 1000);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    BenchPlatform platform;
    InstallPlatform(&platform);
    BenchBackend backend;
    AfxSetRegistryKey(kRegistryKeyWord);
    AfxSetProfileName("Bench");
    AfxSetAppName("Bench");
    brandingValues = {"Quillmark Press", "https://quillmark.example/books", "Bench"};

    if (argc == 3 && std::strcmp(argv[1], "--compose-once") == 0) {
        return ComposeOnceMain(std::strtoull(argv[2], nullptr, 10));
    }

    CLarkspanApp& app = TheApp();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 3 && mode == "--peers-make") return PeersMake(argv[2]);
    const bool sealed = argc == 5 && std::string(argv[4]) == "sealed";
    if ((argc == 4 || sealed) && mode == "--peers-load") return PeersLoad(argv[2], argv[3], sealed, platform, app);
    if (argc == 3 && mode == "--product-make") return ProductMake(argv[2]);
    if ((argc == 4 || sealed) && mode == "--product-activate") {
        return ProductActivate(argv[2], argv[3], sealed, platform, app);
    }

    const char* tmp = std::getenv("TMPDIR");
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::path(tmp && *tmp ? tmp : "/tmp");
    const fs::path base = parent / ("larkspan-bench-" + std::to_string(::getpid()));
    fs::create_directories(base);
    // The settings the form reads live in the bench's folder, not the user's.
    // (The composing runs inherit it.)
    setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);

    const bool loaded = BenchLoading(base, platform, app);
    const bool composed = BenchComposing();
    InstallPlatform(nullptr);
    fs::remove_all(base);
    if (!loaded || !composed) {
        std::fprintf(stderr, "bench: a run failed\n");
        return 1;
    }
    return 0;
}
