/*
 * Drives the preset bar through a real editor made by the processor's createEditor, and at the end
 * through a PresetBar over plain controls. It checks the combo's list, what picking an entry
 * applies, the save and delete dialogs with their failure boxes, and that an answer arriving after
 * the window or bar is gone has no effect. SetUp points HOME at a scratch folder before the
 * processor exists, so every preset file lives there. TearDown fails the test if a dialog is still
 * open, then drops the editor, the processor and the scratch home in that order. Selections,
 * clicks and answers arrive asynchronously, so each is followed by pumping messages. The list
 * holds 12 factory presets under ids 1 to 12, then user presets from id 13.
 */
#include "ui/PresetBar.h"
#include "BareXServer.h"
#include "EditorTestAccess.h"
#include "HostileNames.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Access = MorvaneEditorTestAccess;
using namespace EditorTesting;
using TestHelpers::getPlain;
using TestHelpers::setPlain;

/** Every parameter's plain value, to show that something changed none. */
std::map<juce::String, float> allValues (juce::AudioProcessorValueTreeState& state)
{
    // Keyed by parameter id over ParamIDs::hostOrder, so comparing two maps compares every
    // parameter at once.
    std::map<juce::String, float> values;

    for (const auto* id : ParamIDs::hostOrder)
        values[id] = getPlain (state, id);

    return values;
}

/** The preset bar of a real editor, with the home folder pointed at a
    scratch folder for the whole test so the user's own presets are never
    read or touched. The processor is made after HOME changes. */
class PresetBarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tolerateBareXServer();

        // HOME changes before the processor is made; the last assertion confirms that the store's
        // user folder then lies inside the scratch home.
        scratchHome.emplace ("preset-bar");
        ASSERT_TRUE (scratchHome->isInEffect());
        home = scratchHome->getFolder();
        processor = std::make_unique<MorvaneEchoAudioProcessor>();
        ASSERT_TRUE (presets().getUserPresetDir().isAChildOf (home));
    }

    void TearDown() override
    {
        // Every test answers its own dialogs; one left open is a failure.
        EXPECT_FALSE (dismissAllDialogs());
        // The editor came from the processor's createEditor and goes before it; the scratch home
        // is restored only after both are gone.
        editor.reset();
        processor.reset();
        scratchHome.reset();
    }

    PresetManager& presets() { return processor->getPresetManager(); }
    juce::AudioProcessorValueTreeState& params() { return processor->apvts; }

    void openWindow() { editor = openEditor (*processor); }

    // The combo is found by its name among the editor's children and cast.
    juce::ComboBox& combo() { return *dynamic_cast<juce::ComboBox*> (Access::child (*editor, "presetCombo")); }

    juce::StringArray listed()
    {
        juce::StringArray names;

        for (int i = 0; i < combo().getNumItems(); ++i)
            names.add (combo().getItemText (i));

        return names;
    }

    /** What the popup does when the user picks an item: select it and let
        the combo report the change asynchronously. */
    void pick (int itemId)
    {
        // setSelectedId notifies asynchronously by default, so the bar only sees the change once
        // messages run. Picking the id that is already selected sends nothing.
        combo().setSelectedId (itemId);
        pumpMessages (20);
    }

    /** Saves a user preset directly through the store, holding `mix` while
        it is written and putting the old value back afterwards. */
    void writeUserPreset (const juce::String& name, float mix)
    {
        // Only the file keeps the given mix; the parameter goes back so that later expectations
        // start from the test's own value.
        const auto before = getPlain (params(), ParamIDs::mix);
        setPlain (params(), ParamIDs::mix, mix);
        ASSERT_TRUE (presets().saveUserPreset (name));
        setPlain (params(), ParamIDs::mix, before);
    }

    juce::File userFile (const juce::String& name) const
    {
        // Built from the home folder by hand, so existence checks do not rely on the store's own
        // idea of the path.
        return home.getChildFile ("Library/Quillfen/MorvaneEcho/Presets/User").getChildFile (name + ".xml");
    }

    juce::AlertWindow* clickAndWaitForDialog (const char* buttonName)
    {
        click (Access::button (*editor, buttonName));
        return waitForDialog();
    }

    static juce::StringArray factoryNames()
    {
        juce::StringArray names;

        for (const auto& preset : PresetManager::makeFactoryPresets())
            names.add (preset.name);

        return names;
    }

    /** The list splits into the bank, always first, and the user presets,
        which follow in the folder's own order; sorted here to compare. */
    static juce::StringArray factoryEntries (const juce::StringArray& list)
    {
        // The first 12 entries, or the whole list if it is shorter; jmin keeps the count within
        // the list.
        return juce::StringArray (list.strings.begin(), juce::jmin (list.size(), 12));
    }

    static juce::StringArray userEntries (const juce::StringArray& list)
    {
        juce::StringArray users;

        // Entries from index 12 on, sorted with case counted, since the folder's order is not
        // fixed.
        for (int i = 12; i < list.size(); ++i)
            users.add (list[i]);

        users.sort (false);
        return users;
    }

    // Optional so that SetUp can create it after tolerateBareXServer and TearDown can end it once
    // the processor is gone.
    std::optional<TestHelpers::ScopedHome> scratchHome;
    juce::File home;
    std::unique_ptr<MorvaneEchoAudioProcessor> processor;
    std::unique_ptr<MorvaneEchoAudioProcessorEditor> editor;
};

//==============================================================================
TEST_F (PresetBarTest, FreshInstanceShowsInitAppliesNothingAndIgnoresPickingTheShownEntry)
{
    // Mix is moved off any preset's value before the window opens, so applying anything on open
    // would show.
    setPlain (params(), ParamIDs::mix, 0.6f);
    const auto before = allValues (params());

    openWindow();

    EXPECT_EQ (listed(), factoryNames());
    EXPECT_EQ (combo().getSelectedId(), 1);
    EXPECT_EQ (combo().getText(), "Init");
    EXPECT_EQ (allValues (params()), before);
    EXPECT_EQ (presets().currentFactoryIndex, -1);

    // The combo reports only a change of selection.
    pick (1);
    // Id 1 was already selected, so the pick sent nothing and mix is still 0.6.
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.6f);

    // Id 4 is a change, so that preset's mix of 0.24 is applied.
    pick (4); // "Tape Echo"
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.24f);
    setPlain (params(), ParamIDs::mix, 0.6f);
    // Going back to id 1 is now a change, so Init is applied: mix 0.35 and factory index 0, which
    // is the id less one.
    pick (1);
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.35f);
    EXPECT_EQ (presets().currentFactoryIndex, 0);
}

TEST_F (PresetBarTest, ReopenedWindowShowsTheLastFactoryPresetApplied)
{
    // Once the window lists it, the user preset sits at index 12 with id 13.
    writeUserPreset ("Mine", 0.9f);
    openWindow();

    pick (3);
    EXPECT_EQ (combo().getText(), "Warm Plate");
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::delayTime), 320.0f);
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.28f);
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::reverbMix), 0.32f);
    EXPECT_EQ (getPlain (params(), ParamIDs::syncEnabled), 0.0f);

    // A newly opened window still shows Warm Plate, the last factory preset applied.
    editor.reset();
    openWindow();
    EXPECT_EQ (combo().getText(), "Warm Plate");

    // Loading a user preset is not a factory preset applied.
    ASSERT_EQ (listed().indexOf ("Mine"), 12);
    // Loading Mine changes the mix but, as the reopen below shows, not the entry a new window
    // shows.
    pick (13);
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.9f);

    editor.reset();
    openWindow();
    EXPECT_EQ (combo().getText(), "Warm Plate");
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.9f);
}

TEST_F (PresetBarTest, UserPresetNamedLikeAFactoryPresetWinsForBothEntries)
{
    // A user preset named Init is listed after the bank as id 13, beside the factory Init at id 1.
    writeUserPreset ("Init", 0.9f);
    openWindow();

    ASSERT_EQ (listed().size(), 13);
    EXPECT_EQ (combo().getItemText (12), "Init");

    pick (4); // "Tape Echo", so that picking an "Init" entry is a change
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.24f);

    // Both Init entries load the user file's mix of 0.9, and the factory index stays at 3 from
    // Tape Echo. Picking 4 after each makes the next Init pick a change.
    for (const int initEntry : { 1, 13 })
    {
        pick (initEntry);
        EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.9f) << initEntry;
        EXPECT_EQ (presets().currentFactoryIndex, 3) << "the factory Init was not applied";
        pick (4);
    }
}

//==============================================================================
TEST_F (PresetBarTest, SaveDialogSavesATrimmedNameAndKeepsTheShownEntry)
{
    // One save dialog per case. The cases run in order on one window, so names saved by earlier
    // cases are already listed for later ones.
    struct Case
    {
        std::optional<juce::String> typed; // none: keep the suggested name
        const char* button;
        // The name expected on disk and in the list, or none when nothing may be saved.
        std::optional<juce::String> saved;
    };

    // A name that is blank after trimming saves nothing, and Cancel saves nothing whatever was
    // typed, so only My Preset and Night Drive are written.
    const Case cases[] = {
        { std::nullopt, "Save", juce::String ("My Preset") },
        { juce::String ("  Night Drive  "), "Save", juce::String ("Night Drive") },
        { juce::String ("   "), "Save", std::nullopt },
        { juce::String ("Unwanted"), "Cancel", std::nullopt },
    };

    openWindow();
    // Tape Echo is shown, so the check that saving keeps the shown entry has something other than
    // Init to keep.
    pick (4); // "Tape Echo"

    for (const auto& c : cases)
    {
        const auto before = allValues (params());
        const auto listBefore = listed();

        // The dialog is checked in full each time: title, message, no icon, a name field holding
        // the suggestion, and Save with result 1 before Cancel with result 0.
        auto* dialog = clickAndWaitForDialog ("savePresetButton");
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Save user preset");
        EXPECT_EQ (dialogMessage (*dialog), "Enter a name:");
        EXPECT_EQ (dialog->getAlertType(), juce::MessageBoxIconType::NoIcon);

        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), "My Preset");
        // A null password character means the name is shown as typed.
        EXPECT_EQ (field->getPasswordCharacter(), juce::juce_wchar {});

        const auto buttons = dialogButtons (*dialog);
        ASSERT_EQ (buttons.size(), 2u);
        EXPECT_EQ (buttons[0]->getButtonText(), "Save");
        EXPECT_EQ (buttons[0]->getCommandID(), 1);
        EXPECT_EQ (buttons[1]->getButtonText(), "Cancel");
        EXPECT_EQ (buttons[1]->getCommandID(), 0);

        if (c.typed.has_value())
            field->setText (*c.typed);

        // answer waits until the dialog is gone, so the save has run before the checks below.
        ASSERT_TRUE (answer (*dialog, c.button));

        // The expected user entries: those from before plus any saved name, sorted the way
        // userEntries sorts.
        auto expectedUsers = userEntries (listBefore);
        if (c.saved.has_value())
        {
            EXPECT_TRUE (userFile (*c.saved).existsAsFile()) << *c.saved;
            expectedUsers.add (*c.saved);
            expectedUsers.sort (false);
        }

        const auto listAfter = listed();
        EXPECT_EQ (factoryEntries (listAfter), factoryNames());
        EXPECT_EQ (userEntries (listAfter), expectedUsers);
        EXPECT_EQ (combo().getText(), "Tape Echo");
        // Saving writes the current values without changing any of them.
        EXPECT_EQ (allValues (params()), before);
    }

    // Only the two names saved above ever reached the folder.
    EXPECT_EQ (presets().getUserPresetFiles().size(), 2);
}

TEST_F (PresetBarTest, DeleteAsksFirstAndReportsWhatCannotBeDeleted)
{
    struct Case
    {
        const char* userPreset; // written before the window opens, or null
        int shownId;
        const char* button;
        bool fileGone;
        const char* failure; // message of the failure box, or null
    };

    // Deleting the shown user preset removes it, and Cancel keeps it. A factory entry with no user
    // file behind it gets a failure box. The factory Init entry deletes the user file named Init.
    const Case cases[] = {
        { "Mine", 13, "Delete", true, nullptr },
        { "Mine", 13, "Cancel", false, nullptr },
        { nullptr, 4, "Delete", false, "Could not delete \"Tape Echo\".\n(Factory preset or file not found)" },
        // The factory entry's name finds the user file of the same name.
        { "Init", 1, "Delete", true, nullptr },
    };

    for (const auto& c : cases)
    {
        if (c.userPreset != nullptr)
            writeUserPreset (c.userPreset, 0.9f);

        openWindow();
        // Picking 4 first makes the pick of the case's id a change. In the Tape Echo case the
        // second pick sends nothing and Tape Echo stays shown.
        pick (4);
        pick (c.shownId);
        const auto shown = combo().getText();
        const auto listBefore = listed();
        // Feedback is moved after the pick, so a delete that applied any preset would differ from
        // before.
        setPlain (params(), ParamIDs::feedback, 0.5f);
        const auto before = allValues (params());

        auto* dialog = clickAndWaitForDialog ("deletePresetButton");
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), "Delete Preset");
        EXPECT_EQ (dialogMessage (*dialog), "Delete \"" + shown + "\" ?\nThis cannot be undone.");
        EXPECT_EQ (dialog->getAlertType(), juce::MessageBoxIconType::WarningIcon);

        const auto buttons = dialogButtons (*dialog);
        ASSERT_EQ (buttons.size(), 2u);
        EXPECT_EQ (buttons[0]->getButtonText(), "Delete");
        EXPECT_EQ (buttons[0]->getCommandID(), 1);
        EXPECT_EQ (buttons[1]->getButtonText(), "Cancel");
        EXPECT_EQ (buttons[1]->getCommandID(), 0);

        ASSERT_TRUE (answer (*dialog, c.button));

        if (c.failure != nullptr)
        {
            // The failure box follows the confirmation as a second dialog with a single OK button.
            auto* box = waitForDialog();
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->getName(), "Delete Preset");
            EXPECT_EQ (dialogMessage (*box), c.failure);
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
            ASSERT_EQ (dialogButtons (*box).size(), 1u);
            EXPECT_TRUE (answer (*box, "OK"));
        }

        if (c.userPreset != nullptr)
        {
            EXPECT_EQ (userFile (c.userPreset).existsAsFile(), ! c.fileGone);
        }

        // After a successful delete, the list is back to the bank alone and Init, id 1, is shown.
        if (c.fileGone)
        {
            EXPECT_EQ (listed(), factoryNames());
            EXPECT_EQ (combo().getSelectedId(), 1);
            EXPECT_EQ (combo().getText(), "Init");
        }
        else
        {
            EXPECT_EQ (listed(), listBefore);
            EXPECT_EQ (combo().getText(), shown);
        }

        // Deleting changes no parameter and leaves no dialog open.
        EXPECT_EQ (allValues (params()), before);
        EXPECT_EQ (frontDialog(), nullptr);

        // Each case starts clean: the window closes and both user files any case writes are
        // removed, without checking whether they existed.
        editor.reset();
        userFile ("Mine").deleteFile();
        userFile ("Init").deleteFile();
    }
}

//==============================================================================
TEST_F (PresetBarTest, AnswerArrivingAfterTheWindowClosedDoesNothing)
{
    struct Case
    {
        const char* button;
        const char* answer;
    };

    const Case cases[] = { { "savePresetButton", "Save" }, { "deletePresetButton", "Delete" } };

    // One user preset, shown in each case, so a save or delete that still ran would change the
    // folder.
    writeUserPreset ("Mine", 0.9f);

    for (const auto& c : cases)
    {
        openWindow();
        pick (13); // "Mine"
        const auto before = allValues (params());

        auto* dialog = clickAndWaitForDialog (c.button);
        ASSERT_NE (dialog, nullptr);

        // The host closes the plug-in window while the question is open. The
        // window's memory is then likely handed to this block, whose zeros
        // make an answer that still reached for the window fail at once
        // rather than by chance.
        editor.reset();
        const std::vector<char> reusesTheWindowsMemory (sizeof (MorvaneEchoAudioProcessorEditor), 0);
        // answer still returns true, because it watches only the dialog, which outlives the
        // editor.
        ASSERT_TRUE (answer (*dialog, c.answer));
        pumpMessages (20);

        // The file survives, the suggested name was not saved so the count stays 1, and no box
        // reports anything.
        EXPECT_TRUE (userFile ("Mine").existsAsFile()) << c.button;
        EXPECT_EQ (presets().getUserPresetFiles().size(), 1) << c.button;
        EXPECT_EQ (frontDialog(), nullptr) << "no failure box either";
        EXPECT_EQ (allValues (params()), before);
    }
}
//==============================================================================
TEST_F (PresetBarTest, WindowOpensBesideNamesThatAreNotUtf8)
{
    // The bar lists the folder each time the window opens; such names once
    // overran the heap there and took the host down with the window.
    writeUserPreset ("Good", 0.9f);
    // The scratch user folder as a std::filesystem path, so files can be created under raw byte
    // names without going through juce::String.
    const auto dir = std::filesystem::path (userFile ("Good").getParentDirectory().getFullPathName().toStdString());
    // Each hostile name gets a file holding a tiny XML element.
    for (const auto& c : HostileNames::all())
        std::ofstream (dir / (c.bytes + ".xml"), std::ios::binary) << "<R/>";

    // Three open and close rounds, since the folder is listed each time the window opens.
    for (int reopen = 0; reopen < 3; ++reopen)
    {
        openWindow();
        // Only Good is listed after the bank; none of the hostile names appears.
        ASSERT_EQ (listed().size(), 13);
        EXPECT_EQ (combo().getItemText (12), "Good");
        pick (13);
        EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.9f);
        editor.reset();
    }

    // Listing and loading leave every hostile file in place.
    for (const auto& c : HostileNames::all())
        EXPECT_TRUE (std::filesystem::is_regular_file (dir / (c.bytes + ".xml"))) << c.what;
}

TEST_F (PresetBarTest, PickAndDeleteActOnTheFileShown)
{
    // Saving "Lead: Dub" writes "Lead_ Dub"; "Lead: Dub" and " Dub" are
    // files copied in from elsewhere, which one name-based lookup would take
    // for the others.
    writeUserPreset ("Lead: Dub", 0.2f);
    writeUserPreset ("Dub", 0.4f);
    writeUserPreset ("Copied", 0.7f);
    // A file literally named "Lead: Dub" holding Copied's mix of 0.7, beside the "Lead_ Dub" that
    // the save wrote with 0.2.
    ASSERT_TRUE (userFile ("Copied").copyFileTo (userFile ("Lead: Dub")));
    // Copied becomes " Dub" with its 0.7, beside the saved Dub with 0.4.
    ASSERT_TRUE (userFile ("Copied").moveFileTo (userFile (" Dub")));

    openWindow();
    // Looks for the name in the user part of the list, from index 12 on; a missing name fails the
    // test and yields 0.
    const auto idOf = [this] (const juce::String& name)
    {
        for (int i = 12; i < combo().getNumItems(); ++i)
            if (combo().getItemText (i) == name)
                return combo().getItemId (i);
        ADD_FAILURE() << name;
        return 0;
    };

    // Each entry must load its own file, and the two pairs of similar names hold different mixes.
    const std::pair<const char*, float> picks[] = {
        { "Lead: Dub", 0.7f }, { "Lead_ Dub", 0.2f }, { " Dub", 0.7f }, { "Dub", 0.4f }
    };
    for (const auto& [name, mix] : picks)
    {
        // Picking 4 first makes each user pick a change.
        pick (4);
        pick (idOf (name));
        EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), mix) << name;
    }

    // Only the copied-in files are deleted; the confirmation must name the entry exactly as shown.
    for (const auto* name : { "Lead: Dub", " Dub" })
    {
        pick (idOf (name));
        auto* dialog = clickAndWaitForDialog ("deletePresetButton");
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialogMessage (*dialog), "Delete \"" + juce::String (name) + "\" ?\nThis cannot be undone.");
        ASSERT_TRUE (answer (*dialog, "Delete"));
        EXPECT_EQ (frontDialog(), nullptr) << name;
        // exists rather than existsAsFile, so nothing of any kind may remain at that path.
        EXPECT_FALSE (userFile (name).exists()) << name;
    }

    EXPECT_TRUE (userFile ("Lead_ Dub").existsAsFile());
    EXPECT_TRUE (userFile ("Dub").existsAsFile());
    // The saved pair stays and is all that is listed after the bank.
    EXPECT_EQ (userEntries (listed()), juce::StringArray ("Dub", "Lead_ Dub"));
}

TEST_F (PresetBarTest, FailedSaveIsReportedAndChangesNothing)
{
    // The folder's place is taken by a file, so nothing can be saved (file
    // permissions would not do: tests may run as root).
    const auto folder = userFile ("x").getParentDirectory();
    // The folder's parent is created, then a file takes the folder's own path.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    openWindow();
    pick (4);
    const auto listBefore = listed();

    // A real name must fail with a box; a blank one must fail silently.
    for (const auto* typed : { "Night Drive", "   " })
    {
        auto* dialog = clickAndWaitForDialog ("savePresetButton");
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (typed);
        ASSERT_TRUE (answer (*dialog, "Save"));

        if (juce::String (typed).trim().isEmpty())
        {
            // Pumping gives any box that would follow time to appear before checking that none
            // did.
            pumpMessages (50);
            EXPECT_EQ (frontDialog(), nullptr) << "an empty name stays silent";
            continue;
        }

        auto* box = waitForDialog();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Save Preset");
        // The message quotes the name and gives the reason the write failed.
        EXPECT_EQ (dialogMessage (*box), "Could not save \"Night Drive\".\n(Not a directory)");
        EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        ASSERT_EQ (dialogButtons (*box).size(), 1u);
        EXPECT_TRUE (answer (*box, "OK"));
    }

    // A failed save adds no entry, keeps the shown entry, and leaves the blocking file as it was.
    EXPECT_EQ (listed(), listBefore);
    EXPECT_EQ (combo().getText(), "Tape Echo");
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
}

//==============================================================================
/** The bar over plain controls in a plain component, without the window
    or the processor: all it is given is the preset store. */
struct BareBar
{
    // The bar is built in the initialiser with the store and the four controls, then adds them to
    // the window.
    explicit BareBar (PresetManager& store)
        : bar (std::make_unique<PresetBar> (store, caption, list, saveButton, deleteButton))
    {
        bar->addTo (window);
    }

    juce::Component window;
    juce::Label caption;
    juce::ComboBox list;
    juce::TextButton saveButton, deleteButton;
    // Declared last, so it is made after the controls it is given and destroyed before them.
    std::unique_ptr<PresetBar> bar;
};

TEST_F (PresetBarTest, BarOverPlainControlsListsAndAppliesFromTheStoreAlone)
{
    writeUserPreset ("Mine", 0.9f);
    BareBar bare (presets());

    // addTo must make the controls the window's only children, in this order.
    const juce::Component* inOrder[] = { &bare.caption, &bare.list, &bare.saveButton, &bare.deleteButton };
    ASSERT_EQ (bare.window.getNumChildComponents(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (bare.window.getChildComponent (i), inOrder[i]) << i;

    // The bar sets the caption and button texts itself and fills the list from the store: 12
    // factory entries and Mine, with Init shown.
    EXPECT_EQ (bare.caption.getText(), "Preset");
    EXPECT_EQ (bare.saveButton.getButtonText(), "Save");
    EXPECT_EQ (bare.deleteButton.getButtonText(), "Delete");
    ASSERT_EQ (bare.list.getNumItems(), 13);
    EXPECT_EQ (bare.list.getItemText (12), "Mine");
    EXPECT_EQ (bare.list.getText(), "Init");

    // With no editor involved, selecting id 13 and then id 4 applies Mine and then Tape Echo to
    // the parameters.
    bare.list.setSelectedId (13);
    pumpMessages (20);
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.9f);

    bare.list.setSelectedId (4);
    pumpMessages (20);
    EXPECT_FLOAT_EQ (getPlain (params(), ParamIDs::mix), 0.24f);
    EXPECT_EQ (presets().currentFactoryIndex, 3);
}

TEST_F (PresetBarTest, AnswerArrivingAfterTheBarIsGoneIsDropped)
{
    writeUserPreset ("Mine", 0.9f);

    for (const auto* answerText : { "Save", "Delete" })
    {
        // Labels each failure with the answer being tested.
        SCOPED_TRACE (answerText);
        BareBar bare (presets());
        bare.list.setSelectedId (13); // "Mine"
        pumpMessages (20);
        const auto before = allValues (params());

        // The button is chosen by the answer, so Save answers the save dialog and Delete answers
        // the delete dialog.
        click (juce::String (answerText) == "Save" ? bare.saveButton : bare.deleteButton);
        auto* dialog = waitForDialog();
        ASSERT_NE (dialog, nullptr);

        // The controls stay; only the bar goes before the answer comes.
        bare.bar.reset();
        // answer still succeeds, because only the dialog is watched.
        ASSERT_TRUE (answer (*dialog, answerText));
        pumpMessages (20);

        // No file was saved or deleted, nothing refreshed the list, and no parameter changed.
        EXPECT_TRUE (userFile ("Mine").existsAsFile());
        EXPECT_EQ (presets().getUserPresetFiles().size(), 1);
        EXPECT_EQ (bare.list.getNumItems(), 13) << "the list was not refreshed";
        EXPECT_EQ (frontDialog(), nullptr) << "no failure box either";
        EXPECT_EQ (allValues (params()), before);
    }
}
} // namespace
