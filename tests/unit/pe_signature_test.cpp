// Telling a signed Windows program from an unsigned one by its security data
// directory, on small header fixtures, and what the builder and the inspector
// make of a signature: one added to a package is reported and accepted, one
// already on the stub draws a warning.
#include "merge/pe_signature.h"
#include "merge_fixture.h"

using namespace merge_test;

namespace {

// Where the fixture's headers lie: the PE header right behind a 64-byte MZ
// header, the optional header behind the 20-byte file header.
constexpr std::size_t kPeAt = 0x40;
constexpr std::size_t kOptionalAt = kPeAt + 4 + 20;
constexpr std::size_t kPe32DirectoriesAt = 96;
constexpr std::size_t kPe32PlusDirectoriesAt = 112;
constexpr std::size_t kSecurityEntry = 4 * 8;

struct Headers {
    bool plus = false;  // PE32+ instead of PE32
    std::uint32_t peAt = kPeAt;
    std::uint16_t magic = 0;  // 0: the one for plus
    std::uint16_t optionalSize = 0;  // 0: the whole header with 16 directories
    std::uint32_t directoryCount = 16;
    std::uint32_t tableOffset = 0;
    std::uint32_t tableSize = 0;
};

void Put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Writes the headers over the start of bytes, which is long enough for them.
void WriteHeaders(std::string& bytes, const Headers& h)
{
    const std::size_t directoriesAt = h.plus ? kPe32PlusDirectoriesAt : kPe32DirectoriesAt;
    bytes[0] = 'M';
    bytes[1] = 'Z';
    SetU32(bytes, 0x3C, h.peAt);
    if (h.peAt != kPeAt) return;
    bytes.replace(kPeAt, 4, std::string("PE\0\0", 4));
    Put16(bytes, kPeAt + 4 + 16, h.optionalSize ? h.optionalSize
                                                : static_cast<std::uint16_t>(directoriesAt + 16 * 8));
    Put16(bytes, kOptionalAt, h.magic ? h.magic : (h.plus ? 0x20B : 0x10B));
    SetU32(bytes, kOptionalAt + directoriesAt - 4, h.directoryCount);
    SetU32(bytes, kOptionalAt + directoriesAt + kSecurityEntry, h.tableOffset);
    SetU32(bytes, kOptionalAt + directoriesAt + kSecurityEntry + 4, h.tableSize);
}

std::string Image(const Headers& h, std::size_t length = 0x500)
{
    std::string bytes(length, '\0');
    WriteHeaders(bytes, h);
    return bytes;
}

PeSignature Read(const std::string& bytes, std::size_t headSize = std::string::npos)
{
    return ReadPeSignature(reinterpret_cast<const unsigned char*>(bytes.data()),
                           headSize == std::string::npos ? bytes.size() : headSize, bytes.size());
}

}  // namespace

TEST(PeSignature, ReadsTheSecurityDirectoryAndDistrustsIt)
{
    struct Case {
        const char* what;
        std::string bytes;
        PeSignatureState state;
        const char* faultPart;  // for Damaged
    };
    std::string cutAfterSignature = Image({});
    cutAfterSignature.resize(kPeAt + 10);
    const std::vector<Case> cases = {
        {"unsigned PE32", Image({}), PeSignatureState::Unsigned, ""},
        {"signed PE32, table at the end", Image({.tableOffset = 0x400, .tableSize = 0x100}),
         PeSignatureState::Signed, ""},
        {"signed PE32+", Image({.plus = true, .tableOffset = 0x480, .tableSize = 0x80}), PeSignatureState::Signed,
         ""},
        {"table one byte past the end", Image({.tableOffset = 0x400, .tableSize = 0x101}),
         PeSignatureState::Damaged, "runs past the end of the file (1280 bytes)"},
        {"offset and size that wrap around 32 bits", Image({.tableOffset = 0xFFFFFF00, .tableSize = 0x200}),
         PeSignatureState::Damaged, "runs past the end"},
        {"size without an offset", Image({.tableOffset = 0, .tableSize = 0x100}), PeSignatureState::Damaged,
         "overlaps the headers"},
        {"table inside the headers", Image({.tableOffset = 0x80, .tableSize = 0x100}), PeSignatureState::Damaged,
         "overlaps the headers"},
        {"table smaller than a certificate header", Image({.tableOffset = 0x400, .tableSize = 4}),
         PeSignatureState::Damaged, "too small"},
        {"unknown optional header magic", Image({.magic = 0x107}), PeSignatureState::Damaged, "magic number 263"},
        {"optional header too short for its directory count", Image({.optionalSize = 40}),
         PeSignatureState::Damaged, "too short"},
        {"four directories: no security directory", Image({.directoryCount = 4, .tableOffset = 0x400,
                                                           .tableSize = 0x100}),
         PeSignatureState::Unsigned, ""},
        {"header size ending before the security directory",
         Image({.optionalSize = kPe32DirectoriesAt + 4 * 8, .tableOffset = 0x400, .tableSize = 0x100}),
         PeSignatureState::Unsigned, ""},
        {"PE header pointer far past the file", Image({.peAt = 0xFFFFFFF0}), PeSignatureState::NotPe, ""},
        {"PE header pointer past the headers read", Image({.peAt = kPeHeadBytes}, kPeHeadBytes + 0x400),
         PeSignatureState::NotPe, ""},
        {"file ends inside the PE header", cutAfterSignature, PeSignatureState::NotPe, ""},
        {"MZ alone", std::string("MZ"), PeSignatureState::NotPe, ""},
        {"an ELF program", std::string("\x7f" "ELF", 4) + std::string(200, '\0'), PeSignatureState::NotPe, ""},
        {"empty file", std::string(), PeSignatureState::NotPe, ""},
    };
    for (const Case& c : cases) {
        const PeSignature s = Read(c.bytes);
        EXPECT_EQ(s.state, c.state) << c.what << ": " << DescribePeSignature(s);
        if (c.state == PeSignatureState::Damaged) {
            EXPECT_NE(s.fault.find(c.faultPart), std::string::npos) << c.what << ": " << s.fault;
        }
    }
    const PeSignature signedOne = Read(Image({.tableOffset = 0x400, .tableSize = 0x100}));
    EXPECT_EQ(DescribePeSignature(signedOne), "present (certificate table at 1024, 256 bytes)");
}

TEST(PeSignature, ReadsNothingBeyondTheHeadItIsGiven)
{
    // The directory is complete in the file but not in the head handed over:
    // reported as damaged, not read past the buffer (the sanitizer run checks).
    const std::string bytes = Image({.tableOffset = 0x400, .tableSize = 0x100});
    const std::size_t securityAt = kOptionalAt + kPe32DirectoriesAt + kSecurityEntry;
    EXPECT_EQ(Read(bytes, securityAt + 4).state, PeSignatureState::Damaged);
    EXPECT_EQ(Read(bytes, kOptionalAt + 1).state, PeSignatureState::Damaged);
    EXPECT_EQ(Read(bytes, securityAt + 8).state, PeSignatureState::Signed);
}

namespace {

// Appends a certificate table to a file as a signing tool does (8-byte
// aligned, the security directory pointing at it).
void SignAfterTheFact(std::string& image)
{
    image.resize((image.size() + 7) / 8 * 8, '\0');
    const auto at = static_cast<std::uint32_t>(image.size());
    std::string table(0x40, '\0');
    SetU32(table, 0, 0x40);      // dwLength
    Put16(table, 4, 0x0200);     // WIN_CERT_REVISION_2_0
    Put16(table, 6, 0x0002);     // WIN_CERT_TYPE_PKCS_SIGNED_DATA
    // Bytes that look like anything at all, even a block marker's beginning.
    table.replace(8, 10, std::string(kDirectoryMarker, 10));
    image += table;
    WriteHeaders(image, {.tableOffset = at, .tableSize = 0x40});
}

}  // namespace

TEST_F(MergeTool, APackageSignedAfterMergingIsValidAndSaysSo)
{
    std::string stub = SyntheticStub();
    WriteHeaders(stub, {});
    WriteFileText(stubPath, stub);
    const std::string index = File("index.html", "<html>REPLACEPRODUCTS</html>");
    const std::string tool = File("tool.exe", "MZ tool");
    ASSERT_EQ(Merge({"--title", "Atlas", index, tool}), kExitOk) << err;
    EXPECT_EQ(err.find("signed"), std::string::npos) << err;

    ASSERT_EQ(Run({"--verify", outPath}), kExitOk) << err;
    EXPECT_EQ(out, "ok: " + outPath + "\n");
    ASSERT_EQ(Run({"--list", outPath}), kExitOk) << err;
    EXPECT_NE(out.find("\nsignature: none\n"), std::string::npos) << out;

    std::string package = ReadFileText(outPath);
    const std::size_t payloadEnd = package.size();
    SignAfterTheFact(package);
    WriteFileText(outPath, package);
    const std::string present =
        "signature: present (certificate table at " + std::to_string((payloadEnd + 7) / 8 * 8) + ", 64 bytes)\n";
    ASSERT_EQ(Run({"--verify", outPath}), kExitOk) << err;
    EXPECT_EQ(out, "ok: " + outPath + "\n" + present);
    ASSERT_EQ(Run({"--list", outPath}), kExitOk) << err;
    EXPECT_NE(out.find("\n" + present), std::string::npos) << out;
    EXPECT_NE(out.find("\ndirectory: valid\n"), std::string::npos) << out;

    // A security directory that points past the end is shown, and still
    // holds nothing against the package.
    package.resize(package.size() - 8);
    WriteFileText(outPath, package);
    ASSERT_EQ(Run({"--verify", outPath}), kExitOk) << err;
    EXPECT_NE(out.find("signature: damaged (the certificate table at"), std::string::npos) << out;
}

TEST_F(MergeTool, MergingASignedStubWarnsAndStillBuilds)
{
    std::string stub = SyntheticStub();
    SignAfterTheFact(stub);
    WriteFileText(stubPath, stub);
    const std::string index = File("index.html", "<html>REPLACEPRODUCTS</html>");
    ASSERT_EQ(Merge({index}), kExitOk) << err;
    EXPECT_NE(err.find("warning: the stub \"" + stubPath + "\" is signed; merging breaks that signature"),
              std::string::npos)
        << err;
    ASSERT_EQ(Run({"--verify", outPath}), kExitOk) << err;
}
