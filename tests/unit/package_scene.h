// One run's world for the package operations: the fake platform, the
// headless framework, the state start-up leaves, an empty work folder and the
// application object.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "load_package_fixture.h"
#include "page/compose_index_page.h"

namespace testpkg {

// One run's world: the fake platform, the state start-up leaves, an empty
// work folder and the application object.
class Scene {
public:
    Scene()
    {
        workFolderPath = fake.Root() + "work" + kPathSeparator;
        EXPECT_EQ(Sys().CreateDirectory(workFolderPath), CreateDirectoryResult::Created);
    }

    // Installs the package, writes its program file and loads it.
    bool Load(const TestPackage& package)
    {
        package.Install();
        package.WriteProgramFile(fake);
        return app.LoadPackage();
    }

    // The names in the work folder.
    std::set<std::string> WorkFiles()
    {
        std::vector<FindData> entries;
        EXPECT_TRUE(Sys().FindFiles(workFolderPath, entries));
        std::set<std::string> names;
        for (const FindData& e : entries) {
            if (e.name != "." && e.name != "..") names.insert(e.name);
        }
        return names;
    }

    std::string Work(const std::string& name) const { return workFolderPath + name; }

    // The page as the loader writes it: composed with the form of this package.
    std::string Composed(const std::string& page)
    {
        std::string composed;
        const ComposeResult result = ComposeIndexPage(page, brandingValues, TheApp().BuildProductForm(), composed);
        return result == ComposeResult::Composed ? composed : "(not composed)";
    }

    // The one message shown, as "text|caption|style".
    std::string OnlyBox()
    {
        const auto boxes = ui.Boxes();
        if (boxes.size() != 1) return std::to_string(boxes.size()) + " boxes";
        return boxes[0].text + "|" + boxes[0].caption + "|" + std::to_string(boxes[0].style);
    }

    FakePlatform fake;
    HeadlessBackend ui;
    testpkg::AppState state;
    CLarkspanApp app;
};

inline std::string StopBox(const std::string& text)
{
    return text + "|" + testpkg::kTitle + "|" + std::to_string(MbOk | MbIconStop);
}


}  // namespace testpkg
