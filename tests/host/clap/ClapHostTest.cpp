// The built MorvaneEcho.clap as a CLAP host sees it: what it says it is,
// its ports and parameters, processing on a thread of its own, its state and
// its window, through the CLAP C API alone (ClapPlugin).

#include "AllocationWatch.h"
#include "ClapPlugin.h"
#include "core/params/ParameterTable.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using claphost::ClapPlugin;
using claphost::ParamChange;

constexpr double sampleRate = 48000.0;
constexpr uint32_t maxBlock = 1024;

std::unique_ptr<ClapPlugin> loadPlugin()
{
    std::string error;
    auto plugin = ClapPlugin::load (claphost::modulePath(), error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

/** The CLAP parameter ID of a JUCE parameter ID: the wrapper's, which hosts
    store in their projects' automation, so it must never change. It is
    JUCE's String::hashCode of the ID, taken as unsigned. */
clap_id clapIdOf (const char* juceId)
{
    int32_t hash = 0;
    for (const char* c = juceId; *c != '\0'; ++c)
        hash = static_cast<int32_t> (31u * static_cast<uint32_t> (hash) + static_cast<uint32_t> (*c));
    return static_cast<clap_id> (hash);
}

bool isDiscrete (const ParameterTable::Entry& entry) { return entry.kind != ParameterTable::Kind::continuous; }

/** The value a host sends for a plain value: discrete parameters in their
    own range, continuous ones normalised (JUCE's skewed mapping). */
double hostValueOf (const ParameterTable::Entry& entry, float plain)
{
    if (isDiscrete (entry))
        return static_cast<double> (plain);
    const auto proportion = static_cast<double> ((plain - entry.start) / (entry.end - entry.start));
    return entry.skew == 1.0f ? proportion : std::pow (proportion, static_cast<double> (entry.skew));
}

ParamChange change (const ClapPlugin& plugin, const char* juceId, float plain, uint32_t sample = 0)
{
    EXPECT_NE (plugin.param (clapIdOf (juceId)), nullptr) << juceId;
    return { sample, clapIdOf (juceId), hostValueOf (ParameterTable::entryFor (juceId), plain) };
}

/** Settings with every stage audible and chaos off, so that the output is a
    pure function of the input and the parameter changes. */
std::vector<ParamChange> audibleSettings (const ClapPlugin& plugin)
{
    return { change (plugin, ParamIDs::chaosAmount, 0.0f), change (plugin, ParamIDs::syncEnabled, 0.0f),
             change (plugin, ParamIDs::delayTime, 40.0f),  change (plugin, ParamIDs::feedback, 0.6f),
             change (plugin, ParamIDs::mix, 0.5f),         change (plugin, ParamIDs::crossfeed, 20.0f),
             change (plugin, ParamIDs::reverbOn, 1.0f),    change (plugin, ParamIDs::reverbMix, 0.3f) };
}

struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t frames, unsigned seed = 0) : left (frames), right (frames)
    {
        if (seed == 0)
            return;
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (size_t i = 0; i < frames; ++i)
        {
            left[i] = noise (random);
            right[i] = noise (random);
        }
    }

    size_t frames() const { return left.size(); }
};

/** Plays `audio` through the plug-in in place, cut into calls as `sizes`
    says (repeated), with `changes` (at samples of the whole stream, in
    order) delivered in the calls that hold them. */
void render (ClapPlugin& plugin,
             Stereo& audio,
             const std::vector<uint32_t>& sizes,
             const std::vector<ParamChange>& changes = {})
{
    size_t nextChange = 0;
    std::vector<ParamChange> inCall;
    inCall.reserve (changes.size());
    for (size_t start = 0, call = 0; start < audio.frames(); ++call)
    {
        const auto frames =
            static_cast<uint32_t> (std::min<size_t> (sizes[call % sizes.size()], audio.frames() - start));
        inCall.clear();
        while (nextChange < changes.size() && changes[nextChange].sample < start + frames)
        {
            auto c = changes[nextChange++];
            c.sample -= static_cast<uint32_t> (start);
            inCall.push_back (c);
        }
        float* channels[] = { audio.left.data() + start, audio.right.data() + start };
        ASSERT_EQ (plugin.process (channels, frames, inCall.data(), inCall.size()), CLAP_PROCESS_CONTINUE);
        start += frames;
    }
}

/** Runs `work` on a thread of its own, between start_processing and
    stop_processing, as a host's audio thread does. */
template <typename Work>
void onAudioThread (ClapPlugin& plugin, Work&& work)
{
    std::thread audio (
        [&]
        {
            ASSERT_TRUE (plugin.startProcessing());
            work();
            plugin.stopProcessing();
        });
    audio.join();
}

size_t firstDifference (const Stereo& a, const Stereo& b)
{
    for (size_t i = 0; i < a.frames(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return i;
    return a.frames();
}

//==============================================================================
TEST (ClapModule, DescribesMorvaneEcho)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& d = plugin->descriptor();

    struct Field
    {
        const char *field, *value, *expected;
    };
    const Field fields[] = { { "id", d.id, "com.quillfen.morvaneecho" },
                             { "name", d.name, "MorvaneEcho" },
                             { "vendor", d.vendor, "Quillfen" },
                             { "version", d.version, MORVANE_PROJECT_VERSION } };
    for (const auto& f : fields)
        EXPECT_STREQ (f.value, f.expected) << f.field;

    std::vector<std::string> features;
    for (auto* feature = d.features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    for (const char* wanted : { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT,
                                CLAP_PLUGIN_FEATURE_DELAY,
                                CLAP_PLUGIN_FEATURE_REVERB,
                                CLAP_PLUGIN_FEATURE_STEREO })
        EXPECT_NE (std::find (features.begin(), features.end(), wanted), features.end()) << wanted;
    EXPECT_EQ (std::find (features.begin(), features.end(), CLAP_PLUGIN_FEATURE_INSTRUMENT), features.end());
}

TEST (ClapModule, HasOneStereoInputAndOutput)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto* ports = plugin->extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports->count (&plugin->raw(), isInput), 1u) << (isInput ? "inputs" : "outputs");
        clap_audio_port_info info {};
        ASSERT_TRUE (ports->get (&plugin->raw(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
    const auto* notes = plugin->extension<clap_plugin_note_ports> (CLAP_EXT_NOTE_PORTS);
    if (notes != nullptr)
    {
        EXPECT_EQ (notes->count (&plugin->raw(), true), 0u) << "an effect without MIDI input offers no note port";
    }
}

//==============================================================================
TEST (ClapParams, MatchTheParameterTable)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->params().size(), ParameterTable::entries.size());

    for (size_t i = 0; i < ParameterTable::entries.size(); ++i)
    {
        const auto& entry = ParameterTable::entries[i];
        const auto& info = plugin->params()[i];
        SCOPED_TRACE (entry.id);
        EXPECT_EQ (info.id, clapIdOf (entry.id));
        EXPECT_STREQ (info.name, entry.name);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, isDiscrete (entry));
        EXPECT_DOUBLE_EQ (info.min_value, hostValueOf (entry, entry.start));
        EXPECT_DOUBLE_EQ (info.max_value, hostValueOf (entry, entry.end));
        EXPECT_NEAR (info.default_value, hostValueOf (entry, entry.defaultValue), 1.0e-6);
        EXPECT_NEAR (plugin->value (info.id), info.default_value, 1.0e-6);
    }
}

TEST (ClapParams, TextsRoundTripAndEveryChoiceIsReachable)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const auto& entry : ParameterTable::entries)
    {
        SCOPED_TRACE (entry.id);
        const auto id = clapIdOf (entry.id);
        if (isDiscrete (entry))
        {
            // Every value, by text and by a host's change, lands where it was sent.
            for (int index = 0; index <= static_cast<int> (entry.end); ++index)
            {
                const auto text = plugin->valueToText (id, index);
                if (entry.choiceNames != nullptr)
                {
                    EXPECT_EQ (text, entry.choiceNames[index]);
                }
                double parsed = -1.0;
                ASSERT_TRUE (plugin->textToValue (id, text, parsed)) << text;
                EXPECT_EQ (parsed, index) << text;
                const ParamChange set { 0, id, static_cast<double> (index) };
                plugin->flush (&set, 1);
                EXPECT_EQ (plugin->value (id), index);
            }
            continue;
        }
        // A continuous value's text names it closely enough to give the same text back.
        for (const double v : { 0.0, 0.1, 0.37, 0.5, 0.93, 1.0 })
        {
            const auto text = plugin->valueToText (id, v);
            double parsed = -1.0;
            ASSERT_TRUE (plugin->textToValue (id, text, parsed)) << text;
            EXPECT_EQ (plugin->valueToText (id, parsed), text) << v;
            EXPECT_NEAR (parsed, v, 0.02) << text;
        }
    }
}

//==============================================================================
/** A change takes effect at its own sample, not at the start of the call
    or of a sub-block: the output matches a run without it up to that
    sample and no further. */
TEST (ClapProcessing, ParameterChangesTakeEffectAtTheirSample)
{
    constexpr uint32_t block = 512;
    struct Case
    {
        const char* name;
        uint32_t sample; // in the third call
    };
    const Case cases[] = { { "at the call's start", 0 },    { "one in", 1 },     { "early", 37 },
                           { "just before a 64 grid", 63 }, { "mid-call", 300 }, { "last sample", block - 1 } };

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->activate (sampleRate, maxBlock));
    const auto settings = audibleSettings (*plugin);
    plugin->flush (settings.data(), settings.size());

    const auto renderWith = [&] (const std::vector<ParamChange>& changes)
    {
        plugin->deactivate();
        EXPECT_TRUE (plugin->activate (sampleRate, maxBlock));
        Stereo audio (4 * block, 5);
        onAudioThread (*plugin, [&] { render (*plugin, audio, { block }, changes); });
        return audio;
    };
    const auto reference = renderWith ({});
    for (const auto& c : cases)
    {
        const auto sample = 2 * block + c.sample;
        const auto changed = renderWith ({ change (*plugin, ParamIDs::outputTrim, -12.0f, sample) });
        EXPECT_EQ (firstDifference (reference, changed), sample) << c.name;
        // The next run starts from the same settings.
        const auto back =
            change (*plugin, ParamIDs::outputTrim, ParameterTable::entryFor (ParamIDs::outputTrim).defaultValue);
        plugin->flush (&back, 1);
    }
}

/** With chaos off, how the host cuts the stream into calls (and so where the
    wrapper's sub-blocks fall around each change) never shows in the output. */
TEST (ClapProcessing, OutputDoesNotDependOnHowTheStreamIsCut)
{
    struct Plan
    {
        const char* name;
        std::vector<uint32_t> sizes;
    };
    const Plan plans[] = { { "blocks of 64", { 64 } },
                           { "blocks of 1024", { 1024 } },
                           { "changing sizes, empty calls included", { 1, 0, 300, 17, 1024, 511, 513, 0, 7, 3 } } };

    const auto renderPlan = [] (const std::vector<uint32_t>& sizes)
    {
        Stereo audio (3 * 48000, 9);
        auto plugin = loadPlugin();
        if (plugin == nullptr || ! plugin->activate (sampleRate, maxBlock))
            return audio;
        auto changes = audibleSettings (*plugin);
        // Automation moving the delay, the tone and the plates, off any grid.
        for (uint32_t i = 1; i < 40; ++i)
        {
            const auto at = i * 3571u;
            changes.push_back (change (*plugin, ParamIDs::delayTime, 30.0f + static_cast<float> (i % 7) * 45.0f, at));
            changes.push_back (change (*plugin, ParamIDs::delayTone, static_cast<float> (i % 5) / 5.0f, at));
            changes.push_back (
                change (*plugin, ParamIDs::reverbDecay, 0.5f + static_cast<float> (i % 3) * 1.5f, at + 17));
            changes.push_back (change (*plugin, ParamIDs::noteDivision, static_cast<float> (i % 16), at + 101));
        }
        onAudioThread (*plugin, [&] { render (*plugin, audio, sizes, changes); });
        return audio;
    };

    const auto reference = renderPlan ({ 512 });
    for (const auto& plan : plans)
    {
        const auto audio = renderPlan (plan.sizes);
        EXPECT_EQ (firstDifference (reference, audio), reference.frames()) << plan.name;
    }
}

/** No process() call allocates, the very first included: the host's audio
    thread must never wait on the allocator. */
TEST (ClapProcessing, NoCallAllocatesFromTheFirst)
{
    if (! allocwatch::available())
        GTEST_SKIP() << "the sanitizer owns the allocator";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->activate (sampleRate, maxBlock));

    std::vector<allocwatch::Counts> perCall (200);
    Stereo audio (maxBlock, 3);
    std::vector<ParamChange> changes;
    changes.reserve (ParameterTable::entries.size());
    onAudioThread (*plugin,
                   [&]
                   {
                       for (size_t call = 0; call < perCall.size(); ++call)
                       {
                           // Every parameter moves in turn, switches and choices included,
                           // chaos with them; some calls are short.
                           changes.clear();
                           const auto& entry = ParameterTable::entries[call % ParameterTable::entries.size()];
                           const float plain = call % 2 == 0 ? entry.end : entry.start;
                           changes.push_back (
                               { static_cast<uint32_t> (call % 97), clapIdOf (entry.id), hostValueOf (entry, plain) });
                           const auto frames = call % 3 == 2 ? 100u : maxBlock;
                           float* channels[] = { audio.left.data(), audio.right.data() };
                           allocwatch::Scope watch (perCall[call]);
                           plugin->process (channels, frames, changes.data(), changes.size());
                       }
                   });

    for (size_t call = 0; call < perCall.size(); ++call)
        EXPECT_EQ (perCall[call].total(), 0) << "call " << call << ": " << perCall[call].allocations << " allocations";
}

//==============================================================================
TEST (ClapState, SavedStateLoadsIntoAnotherInstanceUnchanged)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    auto settings = audibleSettings (*first);
    settings.push_back (change (*first, ParamIDs::noteDivision, 11.0f));
    settings.push_back (change (*first, ParamIDs::chaosMode, 1.0f));
    first->flush (settings.data(), settings.size());

    std::vector<uint8_t> saved, savedAgain;
    ASSERT_TRUE (first->saveState (saved));
    ASSERT_FALSE (saved.empty());

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (second->loadState (saved));
    ASSERT_TRUE (second->saveState (savedAgain));
    EXPECT_EQ (savedAgain, saved);
    for (const auto& info : first->params())
        EXPECT_EQ (second->value (info.id), first->value (info.id)) << info.name;
    RecordProperty ("StateBytes", static_cast<int> (saved.size()));
}

//==============================================================================
/** Xlib's default handler ends the process on the first error; hosts install
    their own. A bare server without a window manager lacks atoms JUCE's
    window code sets properties with. */
int xErrors = 0;
int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

TEST (ClapEditor, OpensInAHostWindowResizesAndCloses)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    XSetErrorHandler (countXError);
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 800, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        const auto* gui = plugin->extension<clap_plugin_gui> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        const auto* p = &plugin->raw();
        ASSERT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (p, &width, &height));
        EXPECT_GT (width, 0u);
        EXPECT_GT (height, 0u);

        clap_window window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE (gui->set_parent (p, &window));
        ASSERT_TRUE (gui->show (p));
        // JUCE's messages (painting, timers) run only from the host's timer and
        // file-descriptor callbacks.
        plugin->pumpMainThread (std::chrono::milliseconds (400));
        EXPECT_GT (plugin->timersRegistered() + plugin->fdsRegistered(), 0u);

        if (gui->can_resize (p))
        {
            for (const auto scale : { 1.25, 0.8 })
            {
                auto w = static_cast<uint32_t> (width * scale), h = static_cast<uint32_t> (height * scale);
                ASSERT_TRUE (gui->adjust_size (p, &w, &h));
                EXPECT_TRUE (gui->set_size (p, w, h));
                plugin->pumpMainThread (std::chrono::milliseconds (200));
                uint32_t nowW = 0, nowH = 0;
                ASSERT_TRUE (gui->get_size (p, &nowW, &nowH));
                EXPECT_EQ (nowW, w);
                EXPECT_EQ (nowH, h);
            }
        }
        // The wrapper implements no hide (it answers false); hosts call it
        // before destroying the window all the same.
        gui->hide (p);
        plugin->pumpMainThread (std::chrono::milliseconds (100));
        gui->destroy (p);
        plugin->pumpMainThread (std::chrono::milliseconds (100));
    }
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    RecordProperty ("XErrors", xErrors);
}
} // namespace
