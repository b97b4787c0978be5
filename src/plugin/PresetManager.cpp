/*
 * Lists, applies, saves and reads presets over the parameter state. Factory presets are built
 * once, and user presets are XML files reached through UserPresetStore. getPresetList puts factory
 * entries first and user files after them, and both applyListedPreset and applyPreset let a user
 * file win over a factory preset of the same name. Saving writes the current plain values in file
 * order; loading reads id/value pairs back and sets each known parameter inside its own change
 * gesture.
 */
#include "PresetManager.h"

#include "ParameterPresentation.h"
#include "Parameters.h"
#include "core/text/NumberText.h"

#include <vector>

namespace
{
namespace Xml
{
    inline constexpr const char* root = "MorvaneEchoPreset";
    inline constexpr const char* paramList = "PARAMS";
    // This is the fallback list: readEntries uses it only when a file has no PARAMS list, and its
    // children may name parameters by parameterID with a currentValue.
    inline constexpr const char* hostStateList = "APVTS";
    inline constexpr const char* param = "PARAM";
    inline constexpr const char* name = "name";
    inline constexpr const char* version = "version";
    inline constexpr const char* id = "id";
    inline constexpr const char* value = "value";
    inline constexpr const char* currentValue = "currentValue";
    inline constexpr const char* parameterID = "parameterID";
} // namespace Xml

/** The order of PARAM elements in a written file. It is part of the file
    format and differs from the host order: reverbOnDry follows reverbOn. */
constexpr auto fileOrder = ParameterPresentation::fileOrder();

/** The store's trace. Users never see it; a debug build shows it in the
    debugger's log. */
void diagnostic (const juce::String& text)
{
    // DBG expands to nothing in release builds, which would leave text unused without the next
    // line.
    DBG (text);
    juce::ignoreUnused (text);
}

/** Text that holds no number, or a number that cannot be read (see
    NumberText::leading), reads as 0 like a missing value. NaN is left to
    NumberText::toParameterFloat, which also makes it 0. */
double readNumber (const juce::var& v) { return NumberText::leading (v.toString()).value_or (0.0); }
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state), factoryPresets (makeFactoryPresets())
{
}

//==============================================================================
std::vector<PresetManager::Preset> PresetManager::makeFactoryPresets() { return FactoryPresets::make(); }

int PresetManager::applyFactoryPreset (int index)
{
    // An out-of-range index or an empty preset clears the current factory index and sets nothing.
    if (index < 0 || static_cast<size_t> (index) >= factoryPresets.size()
        || factoryPresets[static_cast<size_t> (index)].params.empty())
    {
        currentFactoryIndex = -1;
        return 0;
    }

    int applied = 0;

    for (const auto& [id, value] : factoryPresets[static_cast<size_t> (index)].params)
    {
        if (auto* param = apvts.getParameter (id))
        {
            // Each value gets its own change gesture, so a host records one edit per parameter;
            // IDs the state lacks are skipped.
            Parameters::setPlainInGesture (*param, value);
            ++applied;
        }
    }

    // A preset of three entries with one unknown ID returns 2 and keeps the index; one whose IDs
    // are all unknown returns 0 and clears it.
    currentFactoryIndex = applied > 0 ? index : -1;
    return applied;
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;

    for (const auto& entry : getPresetList())
        names.add (entry.name);

    return names;
}

std::vector<PresetManager::ListedPreset> PresetManager::getPresetList() const
{
    std::vector<ListedPreset> list;

    for (size_t i = 0; i < factoryPresets.size(); ++i)
        list.push_back ({ factoryPresets[i].name, static_cast<int> (i), {} });

    for (const auto& file : UserPresetStore::filesInScanOrder())
        list.push_back ({ file.getFileNameWithoutExtension(), -1, file });

    return list;
}

PresetManager::AppliedPreset PresetManager::applyListedPreset (const ListedPreset& entry)
{
    if (entry.isUserFile())
        return applyUserFile (entry.file);

    // A user file named like this factory entry is applied instead of it.
    if (const auto sameName = UserPresetStore::fileFor (entry.name); sameName.existsAsFile())
        return applyUserFile (sameName);

    return applyFactoryPresetAt (entry.factoryIndex);
}

PresetManager::AppliedPreset PresetManager::applyUserFile (const juce::File& file)
{
    AppliedPreset applied;
    applied.source = AppliedPreset::Source::user;
    applied.name = file.getFileNameWithoutExtension();
    applied.file = file;
    // The count is zero when the file is missing or unreadable, yet source and name still report
    // the file.
    applied.parametersSet = loadUserPreset (file);
    return applied;
}

PresetManager::AppliedPreset PresetManager::applyFactoryPresetAt (int index)
{
    AppliedPreset applied;
    applied.source = AppliedPreset::Source::factory;
    applied.name = factoryPresets[static_cast<size_t> (index)].name;
    applied.factoryIndex = index;
    applied.parametersSet = applyFactoryPreset (index);
    return applied;
}

std::optional<PresetManager::AppliedPreset> PresetManager::applyPreset (const juce::String& name,
                                                                        FactoryNames factoryNames)
{
    // User files are searched before factory names, so a saved file with a factory preset's name
    // shadows that preset.
    if (const auto file = UserPresetStore::find (name); file != juce::File())
        return applyUserFile (file);

    auto index = FactoryPresets::indexOf (factoryPresets, name);

    // The second lookup, passing true, runs only for FactoryNames::anyCase and only after the
    // exact lookup found nothing.
    if (index < 0 && factoryNames == FactoryNames::anyCase)
        index = FactoryPresets::indexOf (factoryPresets, name, true);

    if (index < 0)
        return std::nullopt;

    return applyFactoryPresetAt (index);
}

//==============================================================================
juce::File PresetManager::getUserPresetDir() const { return UserPresetStore::folder(); }

juce::Array<juce::File> PresetManager::getUserPresetFiles() const { return UserPresetStore::files(); }

juce::String PresetManager::sanitisedName (const juce::String& name) { return UserPresetStore::sanitisedName (name); }

juce::File PresetManager::getUserPresetFile (const juce::String& name) const { return UserPresetStore::fileFor (name); }

juce::String PresetManager::documentText (const juce::String& storedName) const
{
    juce::ValueTree tree (Xml::root);
    tree.setProperty (Xml::name, storedName, nullptr);
    // The root holds the stored name and format version 1; the PARAM list is its only child.
    tree.setProperty (Xml::version, 1, nullptr);

    juce::ValueTree list (Xml::paramList);

    // fileOrder puts reverbOnDry after reverbOn, unlike the host order; an ID the state lacks is
    // left out of the file.
    for (const auto* id : fileOrder)
    {
        if (auto* param = apvts.getParameter (id))
        {
            juce::ValueTree entry (Xml::param);
            entry.setProperty (Xml::id, juce::String (id), nullptr);
            // These are plain values, not normalised 0..1 ones; loadUserPreset converts them back
            // through each parameter's range.
            entry.setProperty (Xml::value, static_cast<double> (Parameters::plainValueOf (*param)), nullptr);
            list.appendChild (entry, nullptr);
        }
    }

    tree.appendChild (list, nullptr);

    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

bool PresetManager::saveUserPreset (const juce::String& name) { return trySaveUserPreset (name).wasOk(); }

juce::Result PresetManager::trySaveUserPreset (const juce::String& name)
{
    // An empty folder means there is no home folder to save under.
    if (UserPresetStore::folder() == juce::File())
        return juce::Result::fail ("no home folder");

    UserPresetStore::createFolder();

    // The document stores the sanitised name, while the file is looked up from the name as given.
    const auto sanitised = sanitisedName (name);
    const auto file = getUserPresetFile (name);

    if (file == juce::File())
        return juce::Result::fail ("not a usable file name");

    const auto text = documentText (sanitised);

    if (text.isEmpty())
    {
        diagnostic ("[Preset] saveUserPreset FAILED to create XML for " + sanitised);
        return juce::Result::fail ("the settings could not be written as XML");
    }

    diagnostic ("[Preset] saveUserPreset name=" + sanitised + " -> " + file.getFullPathName()
                + " (bytes=" + juce::String (static_cast<juce::int64> (text.getNumBytesAsUTF8())) + ")");

    return UserPresetStore::replaceAtomically (file, text);
}

std::vector<PresetManager::KV> PresetManager::readEntries (const juce::File& file)
{
    // A missing file, unparsable XML, an invalid tree or a tree with neither list each yield no
    // entries.
    if (! file.existsAsFile())
        return {};

    const auto xml = PresetFileReader::parse (file);

    if (xml == nullptr)
        return {};

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return {};

    auto list = tree.getChildWithName (Xml::paramList);

    // PARAMS is preferred; APVTS is tried only when PARAMS is absent.
    if (! list.isValid())
        list = tree.getChildWithName (Xml::hostStateList);

    if (! list.isValid())
        return {};

    std::vector<KV> entries;

    for (const auto& child : list)
    {
        KV entry;

        if (child.hasProperty (Xml::id))
        {
            entry.id = child[Xml::id].toString();

            // value wins over currentValue when a child has both.
            if (child.hasProperty (Xml::value))
                entry.value = readNumber (child[Xml::value]);
            else if (child.hasProperty (Xml::currentValue))
                entry.value = readNumber (child[Xml::currentValue]);
        }
        else if (child.hasProperty (Xml::parameterID))
        {
            // A child named by parameterID reads only currentValue. A child with neither id nor
            // parameterID is skipped, and an id without any value keeps the entry's default value.
            entry.id = child[Xml::parameterID].toString();

            if (child.hasProperty (Xml::currentValue))
                entry.value = readNumber (child[Xml::currentValue]);
        }
        else
        {
            continue;
        }

        if (entry.id.isNotEmpty())
            entries.push_back (std::move (entry));
    }

    return entries;
}

int PresetManager::loadUserPreset (const juce::File& file)
{
    diagnostic ("[Preset] loadUserPreset: " + file.getFullPathName());

    int applied = 0;
    int missed = 0;

    for (const auto& entry : readEntries (file))
    {
        if (auto* param = apvts.getParameter (entry.id))
        {
            // toParameterFloat turns NaN into 0, and the range conversion clamps, so out-of-range
            // file values land on the range ends.
            Parameters::setPlainInGesture (*param, NumberText::toParameterFloat (entry.value));
            ++applied;
        }
        else
        {
            // missed counts IDs the state does not know; it appears only in the diagnostic, not in
            // the return value.
            ++missed;
        }
    }

    diagnostic ("[Preset] applied=" + juce::String (applied) + " missed=" + juce::String (missed));
    return applied;
}

bool PresetManager::deleteUserPreset (const juce::String& name) { return UserPresetStore::remove (name); }

bool PresetManager::deleteListedPreset (const ListedPreset& entry)
{
    // A listed user file is removed directly; a factory entry removes only a user file of the same
    // name, never the factory preset.
    return entry.isUserFile() ? UserPresetStore::removeFile (entry.file) : deleteUserPreset (entry.name);
}
