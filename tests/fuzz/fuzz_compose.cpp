// Arbitrary page text through the index page composer: whatever the page
// holds, composing ends with a page or the missing-tag message.
#include <cstdint>
#include <string>

#include "fake/fake_platform.h"
#include "framework/application.h"
#include "framework/headless/headless_backend.h"
#include "package/branding.h"
#include "page/compose_index_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FakePlatform* platform = [] {
        auto* fake = new FakePlatform;
        AfxSetRegistryKey("Fernhollow");
        AfxSetProfileName("Fuzz");
        brandingValues = {"Quillmark Press", "https://quillmark.example/", "Fuzz"};
        return fake;
    }();
    (void)platform;
    // The composer's messages go to a window-less framework; only the latest
    // input's are kept.
    static HeadlessBackend* ui = new HeadlessBackend;
    ui->boxes.clear();

    const std::string page(reinterpret_cast<const char*>(data), size);
    const auto composed = ComposeIndexPage(page);
    if (composed && page.find("REPLACEPRODUCTS") == std::string::npos) __builtin_trap();
    return 0;
}
