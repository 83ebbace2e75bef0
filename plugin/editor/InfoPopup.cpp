/*
 * Shows an information menu when the logo is clicked and opens the user manual if that entry is
 * chosen. The mouse handler starts it, the menu is built from the format name and the manual found
 * at that moment, and the choice arrives later through an asynchronous callback that passes it to
 * handleResult.
 */
#include "InfoPopup.h"

#include "../PluginEditor.h"
#include "ProductInfo.h"
#include "UserManual.h"

namespace InfoPopup
{
juce::PopupMenu createMenu (const juce::String& formatName, const juce::File& manual)
{
    const auto addInformation = [] (juce::PopupMenu& menu, const juce::String& text) {
        // Disabled items read as plain lines that cannot be chosen.
        juce::PopupMenu::Item item (text);
        item.setEnabled (false);
        menu.addItem (std::move (item));
    };

    juce::PopupMenu menu;
    menu.addSectionHeader (ProductInfo::productName);
    addInformation (menu, ProductInfo::makerName);
    addInformation (menu, "Version: " + juce::String (ProductInfo::version));
    addInformation (menu, "Format: " + formatName);
    addInformation (menu, ProductInfo::buildDescription);
    menu.addSeparator();

    // Without a manual on disk the entry is left out, so the menu holds nothing that can be
    // chosen.
    if (manual.existsAsFile())
        menu.addItem (openManualResult, "Open User Manual", true, false);

    return menu;
}

// A menu dismissed without a choice reports 0 and falls through here. The opener is passed in and
// may be empty; calling an empty std::function would throw.
void handleResult (int result, const juce::File& manual, const std::function<void (const juce::File&)>& openFile)
{
    // The manual may have been removed while the menu was open.
    if (result == openManualResult && manual.existsAsFile() && openFile != nullptr)
        openFile (manual);
}
} // namespace InfoPopup

void TessaryAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    // A press that became a drag is not a click, even if it is released over the logo.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    if (logoArea.contains (e.x, e.y))
        showLogoInfoPopup();
}

void TessaryAudioProcessorEditor::showLogoInfoPopup()
{
    // Looked up on every click, so a manual installed while the window is open shows up.
    const auto manual = UserManual::findInstalled();
    auto menu = InfoPopup::createMenu (
        juce::AudioProcessor::getWrapperTypeDescription (processor.getProcessor().wrapperType), manual);
    menu.setLookAndFeel (lookAndFeel.get());

    const auto target = localAreaToGlobal (logoArea.expanded (2));
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (target)
                             .withParentComponent (this)
                             .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                             .withStandardItemHeight (26);

    // The call returns before anything is chosen, so the callback holds its own copy of the
    // manual's path; it does not capture the editor and so never touches it.
    menu.showMenuAsync (options, [manual] (int result) { InfoPopup::handleResult (result, manual, UserManual::open); });
}
