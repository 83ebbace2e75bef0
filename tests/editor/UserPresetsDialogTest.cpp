#include "UserPresetsFixture.h"

// The one preset dialog: clicks while it is open, and an editor closed under it.

using namespace preset_testing;

TEST_F (UserPresets, ClicksWhileADialogIsOpenDoNothing)
{
    clickSave();
    clickSave();
    clickLoad();
    EXPECT_EQ (dialog.requests.size(), 1u);

    // The dialog has closed, but its chooser is released only once the callback has returned
    // to the message loop; until then SAVE and LOAD stay ignored.
    dialog.cancel();
    clickLoad();
    EXPECT_EQ (dialog.requests.size(), 1u);

    dispatchPendingMessages();
    clickLoad();
    ASSERT_EQ (dialog.requests.size(), 2u);
    EXPECT_EQ (dialog.requests.back().purpose, PresetFileChooser::Purpose::load);
}

TEST_F (UserPresets, ClosingTheEditorWithADialogOpenIsSafe)
{
    TessaryAudioProcessor source;
    setUnusualValues (source);
    const auto preset = writeFile ("Drums.oltapreset", stateOf (source));
    const auto saveTarget = root.getChildFile ("saves/New.oltapreset");
    const auto before = parameterValues (processor);

    for (const bool saving : { true, false })
    {
        SCOPED_TRACE (saving ? "save" : "load");
        editor = std::make_unique<TessaryAudioProcessorEditor> (processor);
        (saving ? EditorTestAccess::parts (*editor).savePresetButton
                : EditorTestAccess::parts (*editor).loadPresetButton)
            .onClick();

        editor.reset();
        dialog.choose (saving ? saveTarget : preset);
        dispatchPendingMessages();

        EXPECT_FALSE (saveTarget.exists());
        EXPECT_EQ (parameterValues (processor), before);
    }

    // Closed after the dialog's answer but before the chooser's release has run.
    editor = std::make_unique<TessaryAudioProcessorEditor> (processor);
    EditorTestAccess::parts (*editor).savePresetButton.onClick();
    dialog.choose (saveTarget);
    editor.reset();
    dispatchPendingMessages();
    EXPECT_TRUE (saveTarget.existsAsFile());
}
