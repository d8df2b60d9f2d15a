/*
 * The application object and its package-facing methods. TheApp makes the one CLarkspanApp.
 * PackageEntries reads the embedded directory's entries, never more than the block has slots.
 * LoadPackage and ExtractProduct pass the work folder path, those entries or the branding values,
 * and ShowStopMessage to the package code. BuildProductForm builds the product form from the saved
 * settings.
 */
#include "app/larkspan_app.h"

#include <algorithm>

#include "app/user_messages.h"
#include "app/work_folder.h"
#include "package/block_layout.h"
#include "package/directory.h"
#include "package/extract_product.h"
#include "package/load_package.h"
#include "page/product_form.h"
#include "res/resource_strings.h"

// Message boxes before start-up has read the title carry the built-in one.
CLarkspanApp::CLarkspanApp() : CWinApp(kAppTitleString) {}

CLarkspanApp& TheApp()
{
    // A function-local static, made on the first call only; its CWinApp base registers it as the
    // one application object.
    static CLarkspanApp app;
    return app;
}

std::vector<ProductEntry> PackageEntries()
{
    std::vector<ProductEntry> entries;
    // Never past the slots, whatever a damaged block claims.
    const std::uint32_t count = std::min<std::uint32_t>(EntryCount(), block::kSlotCount);
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) entries.push_back(Entry(i));
    return entries;
}

std::string CLarkspanApp::BuildProductForm()
{
    ProductFormSettings settings;
    settings.lastUsed = GetProfileString(kSettingsSection, "LastUsed", "");
    // Any nonzero stored value turns the option on; a missing value reads as 0, off.
    settings.exitOnSelection = GetProfileInt(kSettingsSection, "ExitOnSel", 0) != 0;
    return ProductFormFor(PackageEntries(), ExtractOptionFlag(), settings);
}

bool CLarkspanApp::LoadPackage()
{
    // The lambda leaves BuildProductForm to be run by the package code when it needs the form,
    // rather than building it here.
    const PackageLoad load{workFolderPath, [this] { return BuildProductForm(); }, &brandingValues, ShowStopMessage};
    return LoadPackageFiles(load, indexPagePath);
}

std::string CLarkspanApp::ExtractProduct(const std::string& itemText, bool extractionMode)
{
    return ExtractPackageProduct(itemText, extractionMode, {workFolderPath, PackageEntries(), ShowStopMessage});
}
