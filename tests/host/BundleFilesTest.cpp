// What the built bundles tell a host before any instance exists: the VST3
// factory's class info and the LV2 bundle's description files. Both carry
// the JUCE the plug-in was built with, which users cannot see otherwise.

#include "core/dsp/NoteDivision.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <map>

namespace
{
/** The VST3 SDK each JUCE release we ship on compiles into its wrapper.
    JUCE 7.0.5's is older than several hosts expect; 8.0.9's is current. */
juce::String expectedSdkVersion()
{
    switch (JUCE_VERSION)
    {
        case 0x080009: return "VST 3.7.12";
        case 0x070005: return "VST 3.7.2";
        default: return kVstVersionString; // any other JUCE: the SDK its headers name
    }
}

/** The module's own entry points, as a host calls them on Linux. */
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& binary)
    {
        if (! library.open (binary.getFullPathName()))
            return;

        using EntryFn = bool (*) (void*);
        entry = reinterpret_cast<EntryFn> (library.getFunction ("ModuleEntry"));
        exit = reinterpret_cast<ExitFn> (library.getFunction ("ModuleExit"));
        auto* getFactory =
            reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (library.getFunction ("GetPluginFactory"));
        if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (library.getNativeHandle()))
            return;

        entered = true;
        factory = getFactory();
    }

    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            exit();
    }

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    Steinberg::IPluginFactory* factory = nullptr;

private:
    using ExitFn = bool (*)();
    juce::DynamicLibrary library;
    bool (*entry) (void*) = nullptr;
    ExitFn exit = nullptr;
    bool entered = false;
};

TEST (Vst3Bundle, ReportsTheSdkOfTheJuceItWasBuiltWith)
{
    const auto binary = juce::File (MORVANE_VST3_BINARY_DIR).getChildFile ("MorvaneEcho.so");
    Vst3Module module (binary);
    ASSERT_NE (module.factory, nullptr) << "no VST3 factory in " << binary.getFullPathName();

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);

    std::map<juce::String, juce::String> sdkOfClass;
    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        Steinberg::PClassInfo2 info {};
        if (factory2->getClassInfo2 (i, &info) == Steinberg::kResultOk)
            sdkOfClass[juce::String (info.category)] = juce::String (info.sdkVersion);
    }
    factory2->release();

    // The processor and its controller both report the SDK.
    ASSERT_EQ (sdkOfClass.count (kVstAudioEffectClass), 1u);
    for (const auto& [category, sdk] : sdkOfClass)
        EXPECT_EQ (sdk, expectedSdkVersion())
            << category << " on JUCE " << JUCE_MAJOR_VERSION << "." << JUCE_MINOR_VERSION << "." << JUCE_BUILDNUMBER;
}

//==============================================================================
/** The turtle block that describes one parameter in the LV2 bundle: from its
    subject line to the full stop that ends it. */
juce::String parameterBlock (const juce::String& turtle, const juce::String& parameterId)
{
    const auto subject = "plug:" + parameterId + "\n";
    const auto start = turtle.indexOf (subject);
    if (start < 0)
        return {};

    // A statement ends with " ." at the end of a line; literals in these
    // files hold no such sequence.
    const auto end = turtle.indexOf (start, " .\n");
    return end < 0 ? juce::String() : turtle.substring (start, end);
}

TEST (Lv2Bundle, ListsTheNoteDivisionsWithTheirChoiceIndices)
{
#if JUCE_MAJOR_VERSION < 8
    GTEST_SKIP() << "JUCE " << JUCE_MAJOR_VERSION << "'s LV2 writer gives choice labels normalised values";
#endif
    const auto bundle = juce::File (MORVANE_LV2_BUNDLE_DIR);
    juce::String turtle;
    for (const auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        turtle << file.loadFileAsString() << "\n";
    ASSERT_TRUE (turtle.isNotEmpty()) << "no turtle files in " << bundle.getFullPathName();

    const auto block = parameterBlock (turtle, "noteDivision");
    ASSERT_TRUE (block.isNotEmpty()) << "no noteDivision parameter in " << bundle.getFullPathName();

    // Each label's scale point holds its choice index, the value a host
    // sends back when the user picks it from the list.
    for (int index = 0; index < NoteDivision::count; ++index)
    {
        const juce::String name (NoteDivision::labels[static_cast<size_t> (index)]);
        const auto label = "rdfs:label \"" + name + "\"";
        const auto at = block.indexOf (label);
        ASSERT_GE (at, 0) << name << " is not listed";

        const auto point = block.substring (block.substring (0, at).lastIndexOf ("["), block.indexOf (at, "]") + 1);
        const auto valueAt = point.indexOf ("rdf:value");
        ASSERT_GE (valueAt, 0) << point;
        const auto value = point.substring (valueAt + 9).trimStart().upToFirstOccurrenceOf (" ", false, false);
        EXPECT_EQ (value.trimCharactersAtEnd (";,").getDoubleValue(), static_cast<double> (index))
            << name << ": " << point;
    }
}
} // namespace
