#include "EditorTestAccess.h"
#include "editor/InfoPopup.h"
#include "editor/UserManual.h"
#include "helpers/ImageHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The menu behind the logo: when a click opens it, what it lists, and the user manual.

using Access = EditorTestAccess;
using namespace editor_testing;

namespace
{
struct MenuLine
{
    juce::String text;
    bool isHeader, isSeparator, isEnabled;
    int id;
};

std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.isSectionHeader, item.isSeparator, item.isEnabled, item.itemID });
    }

    return lines;
}

// Points the per-user data folder at a scratch folder for the life of the object.
struct ScopedUserDataFolder
{
    ScopedUserDataFolder()
    {
        if (const auto* previous = std::getenv ("XDG_DATA_HOME"))
            saved = previous;

        folder.createDirectory();
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedUserDataFolder()
    {
        if (saved.isNotEmpty())
            ::setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");

        folder.deleteRecursively();
    }

    juce::File manual() const { return folder.getChildFile ("doc/orlenta/ORLENTA-User-Manual.pdf"); }

    juce::File folder = juce::File::createTempFile ("orlenta-share");
    juce::String saved;
};

bool systemManualInstalled()
{
    for (const auto& location : UserManual::candidateLocations())
        if (location.existsAsFile() && ! location.getFullPathName().startsWith (juce::File ("~").getFullPathName()))
            return true;

    return false;
}

struct EditorPopup : ::testing::Test
{
    TessaryAudioProcessor processor;
    EditorOnScreen screen { processor };
    TessaryAudioProcessorEditor& editor = *screen.editor;

    EditorPopup() { Access::stopTimer (editor); }

    // Clicks (or presses, drags and releases) and reports the menu window that opened, if any.
    juce::Component* menuAfter (const std::function<void()>& gesture)
    {
        const auto before = editor.getNumChildComponents();
        gesture();
        return editor.getNumChildComponents() > before ? editor.getChildComponent (before) : nullptr;
    }

    // The texts of the shown menu's lines, top to bottom, as assistive technology reads them.
    static juce::StringArray shownLines (juce::Component& menuWindow)
    {
        std::vector<juce::Component*> items (menuWindow.getChildren().begin(), menuWindow.getChildren().end());
        std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
        juce::StringArray lines;

        for (auto* item : items)
            lines.add (item->getAccessibilityHandler() != nullptr ? item->getAccessibilityHandler()->getTitle() : "");

        return lines;
    }
};
} // namespace

TEST_F (EditorPopup, OpensOnAClickInsideTheLogoOnly)
{
    ASSERT_EQ (Access::layout (editor).logoArea, juce::Rectangle<int> (68, 11, 262, 38));

    // Left and top edges belong to the logo, right and bottom edges do not.
    const std::pair<juce::Point<float>, bool> clicks[] = {
        { { 68.0f, 11.0f }, true },  { { 329.0f, 48.0f }, true }, { { 330.0f, 11.0f }, false },
        { { 68.0f, 49.0f }, false }, { { 67.0f, 30.0f }, false }, { { 200.0f, 10.0f }, false },
    };

    for (const auto& [where, opens] : clicks)
    {
        const auto position = where; // a lambda may not capture a structured binding (before C++20)
        EXPECT_EQ (menuAfter ([&] { screen.click (position); }) != nullptr, opens) << position.toString();
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), opens) << position.toString();
        pumpMessages (20);
    }

    // A press in the logo that is dragged before the release opens nothing.
    const auto dragged = menuAfter ([&] {
        screen.press ({ 100.0f, 20.0f });
        screen.moveTo ({ 130.0f, 30.0f });
        screen.moveTo ({ 102.0f, 22.0f });
        screen.release ({ 102.0f, 22.0f });
    });
    EXPECT_EQ (dragged, nullptr);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
}

TEST_F (EditorPopup, ListsProductVersionFormatAndBuild)
{
    const auto lines = linesOf (InfoPopup::createMenu ("VST3", juce::File()));

    // Exactly the header, four disabled lines and a separator when no manual is installed.
    ASSERT_EQ (lines.size(), 6u);
    EXPECT_TRUE (lines[0].isHeader);
    EXPECT_EQ (lines[0].text, "ORLENTA");
    const char* const information[] = { "VARNEK AUDIO", "Version: 1.0.1b", "Format: VST3",
                                        "Build: Universal (arm64 + x86_64)" };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (lines[i + 1].text, juce::String (information[i]));
        EXPECT_FALSE (lines[i + 1].isEnabled) << information[i];
        EXPECT_FALSE (lines[i + 1].isHeader || lines[i + 1].isSeparator) << information[i];
    }

    EXPECT_TRUE (lines[5].isSeparator);

    // The format is the wrapper's own description.
    EXPECT_EQ (juce::String (juce::AudioProcessor::getWrapperTypeDescription (juce::AudioProcessor::wrapperType_VST3)),
               "VST3");
}

TEST_F (EditorPopup, OffersTheManualOnlyWhileItIsInstalled)
{
    if (systemManualInstalled())
        GTEST_SKIP() << "a system-wide manual is installed on this machine";

    ScopedUserDataFolder userData;
    EXPECT_EQ (UserManual::findInstalled(), juce::File());

    // What a click shows in a window that is not running inside a plug-in host (the framework
    // does not draw a separator that ends a menu).
    auto* menu = menuAfter ([&] { screen.click ({ 120.0f, 30.0f }); });
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (shownLines (*menu).joinIntoString ("|"),
               "ORLENTA|VARNEK AUDIO|Version: 1.0.1b|Format: Undefined|Build: Universal (arm64 + x86_64)");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);

    // A folder with the manual's name is not a manual.
    userData.manual().createDirectory();
    EXPECT_EQ (UserManual::findInstalled(), juce::File());
    userData.manual().deleteRecursively();

    // Installed while the window is open: the next click offers it.
    ASSERT_TRUE (userData.manual().create());
    EXPECT_EQ (UserManual::findInstalled(), userData.manual());
    menu = menuAfter ([&] { screen.click ({ 180.0f, 40.0f }); });
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (shownLines (*menu).joinIntoString ("|").endsWith ("x86_64)||Open User Manual"))
        << shownLines (*menu).joinIntoString ("|");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);

    const auto lines = linesOf (InfoPopup::createMenu ("LV2", userData.manual()));
    ASSERT_EQ (lines.size(), 7u);
    EXPECT_EQ (lines[6].text, "Open User Manual");
    EXPECT_EQ (lines[6].id, InfoPopup::openManualResult);
    EXPECT_TRUE (lines[6].isEnabled);
}

TEST_F (EditorPopup, OnlyTheManualEntryOpensAnything)
{
    const auto manual = juce::File::createTempFile (".pdf");
    ASSERT_TRUE (manual.create());
    juce::Array<juce::File> opened;
    const auto opener = [&] (const juce::File& file) { opened.add (file); };

    InfoPopup::handleResult (0, manual, opener); // dismissed
    EXPECT_TRUE (opened.isEmpty());

    InfoPopup::handleResult (InfoPopup::openManualResult, manual, opener);
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], manual);

    // Removed between showing the menu and choosing the entry.
    manual.deleteFile();
    InfoPopup::handleResult (InfoPopup::openManualResult, manual, opener);
    EXPECT_EQ (opened.size(), 1);
}

TEST (EditorPopupScreenshots, MenuOverTheWindow)
{
    // Writes <build>/snapshots/window-logo-menu@2x.png (or $ORLENTA_SNAPSHOT_DIR) with the menu
    // open below the logo, manual entry included.
    ScopedUserDataFolder userData;
    ASSERT_TRUE (userData.manual().create());
    TessaryAudioProcessor processor;
    EditorOnScreen screen (processor);
    Access::stopTimer (*screen.editor);
    screen.click ({ 120.0f, 30.0f });
    pumpMessages (50);

    const auto image = ImageHelpers::renderComponent (*screen.editor, 2.0f);
    const auto file = ImageHelpers::snapshotDirectory().getChildFile ("window-logo-menu@2x.png");
    EXPECT_TRUE (ImageHelpers::writePng (image, file)) << file.getFullPathName();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}
