// MorvanePeerBench: CPU cost of MorvaneEcho's LV2 build next to the free LV2
// echoes and reverbs that Debian ships, in one process and one run.
//
// A small LV2 host on lilv: it gives each plug-in what it asks for (URID
// map and unmap, options with block lengths and the sample rate, bounded
// block length, a worker run synchronously, a log), feeds all of them the
// same 48 kHz stereo noise in 512-sample blocks and times their run() calls
// in CPU time. Repetitions are interleaved (every plug-in once per round),
// so a busy spell of a shared machine weighs on all of them alike; the
// report gives medians per stereo frame and the ratios the targets are set in.

#include "ThreadCpuTime.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// Every plug-in is instantiated at this rate, and it is also the rate given in the options feature
// and the one the report divides by.
constexpr double sampleRate = 48000.0;
// Every run() call gets exactly this many frames. The host offers it as the maximum and nominal
// block length and declares boundedBlockLength.
constexpr int32_t blockSize = 512;
// Size in bytes of each atom port buffer, 64 KiB. It is also announced to plug-ins as the sequence
// size option.
constexpr size_t atomCapacity = 1 << 16;

const char* const morvaneUri = "https://quillfen.example/plugins/morvane-echo";

//==============================================================================
// URIDs: one table for the host and every plug-in.
class UridTable
{
public:
    // Returns the existing ID for a known URI. Otherwise it appends the URI and returns its
    // 1-based position. IDs therefore run 1, 2, 3 in first-mapping order, and 0 is never handed
    // out, which LV2 reserves for "no URID".
    LV2_URID map (const char* uri)
    {
        if (const auto it = ids.find (uri); it != ids.end())
            return it->second;
        uris.emplace_back (uri);
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (uri, id);
        return id;
    }

    // Inverse of map: ID n is uris[n - 1]. Zero and IDs never issued yield nullptr.
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // The feature's handle is this table's own address, so the table must stay where it is for as
    // long as any plug-in holds the feature.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                                 return static_cast<UridTable*> (h)->map (uri);
                             } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) {
                                     return static_cast<UridTable*> (h)->unmap (id);
                                 } };

private:
    // Indexed by ID minus one.
    std::vector<std::string> uris;
    // URI to ID lookup that map() consults before assigning a new ID, so mapping the same URI
    // twice returns the same ID.
    std::map<std::string, LV2_URID> ids;
};

// The LV2 log feature's printf entry. Every message from any plug-in goes to stderr with a prefix,
// whatever log type URID it carries.
__attribute__ ((format (printf, 3, 4))) int logPrintf (LV2_Log_Handle, LV2_URID, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    std::fputs ("  [plug-in log] ", stderr);
    const int n = std::vfprintf (stderr, format, args);
    va_end (args);
    return n;
}

// Same as logPrintf for plug-ins that call the va_list variant.
__attribute__ ((format (printf, 3, 0))) int logVprintf (LV2_Log_Handle, LV2_URID, const char* format, va_list args)
{
    std::fputs ("  [plug-in log] ", stderr);
    return std::vfprintf (stderr, format, args);
}

// Takes the vector by value so that sorting does not reorder the caller's data.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    // Odd counts take the middle element, even counts average the two middle ones, and an empty
    // input gives 0. For example, {3, 1, 2} gives 2 and {4, 1, 3, 2} gives 2.5.
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

//==============================================================================
// The lilv world, the host's URIDs and the features every plug-in gets.
struct Host
{
    // Declared first so that it exists before any member that might use it. Members are
    // initialised in declaration order.
    LilvWorld* world = lilv_world_new();
    UridTable urids;

    // Mapped once here in declaration order, after urids is constructed. The atom forge and the
    // option table below use these IDs.
    LV2_URID atomSequence = urids.map (LV2_ATOM__Sequence), atomChunk = urids.map (LV2_ATOM__Chunk),
             atomInt = urids.map (LV2_ATOM__Int), atomFloat = urids.map (LV2_ATOM__Float),
             patchSet = urids.map (LV2_PATCH__Set), patchProperty = urids.map (LV2_PATCH__property),
             patchValue = urids.map (LV2_PATCH__value);

    // The option table points at these fields, so they must live as long as the Host and must not
    // move. A Host is therefore never copied; it is built once in main and passed by reference.
    int32_t minBlock = 1, maxBlock = blockSize, nominalBlock = blockSize,
            sequenceSize = static_cast<int32_t> (atomCapacity);
    float rate = static_cast<float> (sampleRate);

    // Every entry is instance-scoped with subject 0. The all-zero entry at the end terminates the
    // array, as the LV2 options feature requires.
    std::vector<LV2_Options_Option> options {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE,
          0,
          urids.map (LV2_BUF_SIZE__nominalBlockLength),
          sizeof (int32_t),
          atomInt,
          &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), atomInt, &sequenceSize },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    // The handle is unused by the two callbacks. Only their output format matters.
    LV2_Log_Log log { this, logPrintf, logVprintf };

    // Plug-ins keep LilvPlugin pointers into this world. All Plugin objects must be destroyed
    // first, which main achieves by declaring host before the contenders.
    ~Host() { lilv_world_free (world); }
};

//==============================================================================
// One plug-in instance with its buffers, run one block at a time.
class Plugin
{
public:
    // Builds and activates an instance in a fixed order. It checks features, instantiates, fetches
    // the worker interface, connects the control and atom ports, activates, then runs any work
    // scheduled so far. Any failure ends the process with exit code 2 through fail().
    Plugin (Host& h, const LilvPlugin* p, std::string label) : host (h), plugin (p), name (std::move (label))
    {
        // The schedule feature's handle is this object's address. This is why copying is deleted
        // and instances are held through unique_ptr.
        scheduleFeature.handle = this;
        scheduleFeature.schedule_work = [] (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
        { return static_cast<Plugin*> (handle)->scheduleWork (size, data); };

        // Filled completely before featurePointers takes element addresses, and never resized
        // afterwards, so those pointers stay valid. boundedBlockLength carries no data and only
        // declares that blocks never exceed maxBlockLength.
        features = {
            { LV2_URID__map, &host.urids.mapFeature },     { LV2_URID__unmap, &host.urids.unmapFeature },
            { LV2_OPTIONS__options, host.options.data() }, { LV2_BUF_SIZE__boundedBlockLength, nullptr },
            { LV2_WORKER__schedule, &scheduleFeature },    { LV2_LOG__log, &host.log },
        };
        for (auto& f : features)
            featurePointers.push_back (&f);
        // LV2 feature arrays end with a null pointer.
        featurePointers.push_back (nullptr);

        // Runs before instantiation so that a plug-in needing an unknown feature is reported by
        // name instead of failing inside its own instantiate.
        checkRequiredFeatures();
        instance = lilv_plugin_instantiate (plugin, sampleRate, featurePointers.data());
        if (instance == nullptr)
            fail ("could not be instantiated");

        // Stays null for plug-ins without a worker. runPendingWork then discards scheduled work.
        worker = static_cast<const LV2_Worker_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
        // Needs the instance: control and atom ports are connected here once, and audio ports are
        // connected anew in every run().
        connectPorts();
        lilv_instance_activate (instance);
        // Work a plug-in scheduled while it was being created.
        runPendingWork();
    }

    ~Plugin()
    {
        if (instance != nullptr)
        {
            // Deactivation pairs with the activate call in the constructor and must come before
            // the instance is freed.
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    const std::string& label() const { return name; }
    int numAudioInputs() const { return static_cast<int> (audioIns.size()); }
    int numAudioOutputs() const { return static_cast<int> (audioOuts.size()); }

    /** Sets an input control port, by symbol, before the next run. */
    void setControl (const char* symbol, float value)
    {
        // Looks the port up by its symbol through a temporary string node, which is freed right
        // after the lookup.
        LilvNode* node = lilv_new_string (host.world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        if (port == nullptr)
            fail (std::string ("has no port '") + symbol + "'");
        // controls has one slot per port and the port was connected to its slot in connectPorts,
        // so the plug-in reads the new value on its next run().
        controls[lilv_port_get_index (plugin, port)] = value;
    }

    /** Queues a patch:Set of a parameter (by URI) for the next run. */
    void setParameter (const std::string& uri, float value) { pendingParameters.emplace_back (uri, value); }

    /** Runs one block: inputs[c] are read, outputs[c] written (c < channels). */
    void run (const float* const* inputs, float* const* outputs, uint32_t frames)
    {
        // Audio ports are reconnected in each block because callers pass a different slice of
        // their buffers in each block. The caller must supply at least as many input and output
        // pointers as the plug-in has audio ports.
        for (size_t c = 0; c < audioIns.size(); ++c)
            lilv_instance_connect_port (instance, audioIns[c], const_cast<float*> (inputs[c]));
        for (size_t c = 0; c < audioOuts.size(); ++c)
            lilv_instance_connect_port (instance, audioOuts[c], outputs[c]);

        // Rewrites the atom buffers before the run: pending parameter messages in, an empty chunk
        // out.
        prepareAtomPorts();
        lilv_instance_run (instance, frames);
        // Runs work scheduled during this block synchronously, so its responses are delivered
        // before the next block.
        runPendingWork();
    }

    /** The value the plug-in stores under a state key, through its state interface. */
    std::optional<std::string> savedState (const std::string& keyUri)
    {
        // Returns nullopt for a plug-in that has no state interface at all.
        const auto* state =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (state == nullptr)
            return std::nullopt;

        // Passed to save() as the store handle. It carries the wanted key URID in and the matching
        // value out.
        struct Capture
        {
            LV2_URID key;
            std::optional<std::string> value;
        } capture { host.urids.map (keyUri.c_str()), std::nullopt };

        // Called by the plug-in once per property it saves. Properties under other keys are
        // ignored and a repeated key overwrites the earlier value. The store reports success in
        // every case, so save() is never told to stop.
        const auto store =
            [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
        {
            auto& c = *static_cast<Capture*> (handle);
            if (key == c.key)
                c.value = std::string (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        };
        // Passes the same feature array the instance was created with, so the plug-in's save can
        // use the URID map during the call.
        state->save (lilv_instance_get_handle (instance),
                     store,
                     &capture,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     featurePointers.data());
        // Still nullopt if the plug-in saved nothing under the key.
        return capture.value;
    }

    // Prefixes the message with the plug-in's label and exits with status 2, the code this program
    // uses for setup failures.
    [[noreturn]] void fail (const std::string& what) const
    {
        std::fprintf (stderr, "%s: %s\n", name.c_str(), what.c_str());
        std::exit (2);
    }

private:
    void checkRequiredFeatures()
    {
        // lilv returns every feature URI the plug-in's description marks as required.
        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        LILV_FOREACH (nodes, i, required)
        {
            const std::string uri = lilv_node_as_uri (lilv_nodes_get (required, i));
            // A required feature counts as provided when its URI matches any entry in features,
            // including boundedBlockLength, which carries no data.
            const bool provided =
                std::any_of (features.begin(), features.end(), [&] (const LV2_Feature& f) { return uri == f.URI; });
            if (! provided)
                fail ("needs a feature this host does not provide: " + uri);
        }
        lilv_nodes_free (required);
    }

    void connectPorts()
    {
        // Reads ports by index from 0 to numPorts - 1, and controls gets one slot for each index.
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts, 0.0f);
        // Fills defaults with each port's declared default. Ports without one get NaN, which the
        // control branch replaces with 0.
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        LilvNode* audioClass = lilv_new_uri (host.world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (host.world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (host.world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (host.world, LV2_CORE__InputPort);
        LilvNode* optionalConnection = lilv_new_uri (host.world, LV2_CORE__connectionOptional);

        // Sized once, before any slot's address is given to the plug-in. Later assignments
        // overwrite values but never resize, so those addresses stay valid.
        controls.assign (numPorts, 0.0f);
        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            // Decided once per port. Ports that are not inputs go to the output lists.
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);

            // Audio ports are only recorded here; run() connects them to the caller's buffers.
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                (isInput ? audioIns : audioOuts).push_back (index);
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];
                // Input and output control ports both read or write their own slot in controls.
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                // Stored as uint64_t words, 65536 / 8 = 8192 of them, so that the buffer is 8-byte
                // aligned as LV2 atoms require. Moving the outer vector does not move an inner
                // vector's storage, so the connected pointer stays valid as more buffers are
                // added.
                auto& buffer = atomBuffers.emplace_back (atomCapacity / sizeof (uint64_t), 0);
                (isInput ? atomIns : atomOuts).push_back (reinterpret_cast<LV2_Atom_Sequence*> (buffer.data()));
                lilv_instance_connect_port (instance, index, buffer.data());
            }
            else if (! lilv_port_has_property (plugin, port, optionalConnection))
            {
                // Ports marked connectionOptional may be left unconnected. Any other port of an
                // unknown class stops the program.
                fail ("has a port of a kind this host does not know, index " + std::to_string (index));
            }
        }

        lilv_node_free (audioClass);
        lilv_node_free (controlClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
        lilv_node_free (optionalConnection);
    }

    // Runs before every block. Each input sequence is rebuilt as an empty sequence with time
    // stamps in frames (unit 0). The first input also receives all queued parameter messages at
    // frame 0.
    void prepareAtomPorts()
    {
        for (auto* sequence : atomIns)
        {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &host.urids.mapFeature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequence), atomCapacity);
            LV2_Atom_Forge_Frame sequenceFrame;
            // The sequence header fills the start of the buffer. Events are appended after it, and
            // the final pop records the total size.
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

            // Parameters go to the first atom input (the control port).
            if (sequence == atomIns.front())
            {
                // Each queued setting becomes one patch:Set object whose property is the
                // parameter's URID and whose value is a float atom.
                for (const auto& [uri, value] : pendingParameters)
                {
                    lv2_atom_forge_frame_time (&forge, 0);
                    LV2_Atom_Forge_Frame object;
                    lv2_atom_forge_object (&forge, &object, 0, host.patchSet);
                    lv2_atom_forge_key (&forge, host.patchProperty);
                    lv2_atom_forge_urid (&forge, host.urids.map (uri.c_str()));
                    lv2_atom_forge_key (&forge, host.patchValue);
                    lv2_atom_forge_float (&forge, value);
                    lv2_atom_forge_pop (&forge, &object);
                }
                // Cleared after sending, so a setting reaches the plug-in in one block only.
                pendingParameters.clear();
            }
            lv2_atom_forge_pop (&forge, &sequenceFrame);
        }
        // Settings queued on a plug-in with no atom input are never cleared by the loop above, so
        // they are reported here instead.
        if (atomIns.empty() && ! pendingParameters.empty())
            fail ("takes no parameter messages");

        // An output sequence starts as an empty chunk of the buffer's size.
        for (auto* sequence : atomOuts)
        {
            // An output atom port announces its available space as a Chunk whose size is the
            // buffer minus the 8-byte atom header, 65536 - 8 = 65528 bytes. The plug-in overwrites
            // this with its own sequence.
            sequence->atom.type = host.atomChunk;
            sequence->atom.size = static_cast<uint32_t> (atomCapacity - sizeof (LV2_Atom));
        }
    }

    // The worker feature's schedule_work. The bytes are copied because the plug-in's data is only
    // valid during the call. Requests queue in arrival order and always report success.
    LV2_Worker_Status scheduleWork (uint32_t size, const void* data)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        pendingWork.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // The worker runs synchronously, right after the block that asked for it.
    void runPendingWork()
    {
        // Without a worker interface, scheduled work is dropped so that it does not pile up
        // between blocks.
        if (worker == nullptr || worker->work == nullptr)
        {
            pendingWork.clear();
            return;
        }
        const auto handle = lilv_instance_get_handle (instance);
        // Collects responses during work() calls. They are only delivered after all queued work
        // has run.
        const auto respond = [] (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
        {
            const auto* bytes = static_cast<const uint8_t*> (data);
            static_cast<Plugin*> (h)->responses.emplace_back (bytes, bytes + size);
            return LV2_WORKER_SUCCESS;
        };
        // Takes requests first-in first-out. The loop re-checks the queue, so it drains whatever
        // is queued.
        while (! pendingWork.empty())
        {
            auto work = std::move (pendingWork.front());
            pendingWork.erase (pendingWork.begin());
            worker->work (handle, respond, this, static_cast<uint32_t> (work.size()), work.data());
        }
        // Responses are delivered in the order they arrived, and only if the plug-in implements
        // work_response.
        for (const auto& response : responses)
            if (worker->work_response != nullptr)
                worker->work_response (handle, static_cast<uint32_t> (response.size()), response.data());
        responses.clear();
        // end_run follows the responses, as after a real run cycle.
        if (worker->end_run != nullptr)
            worker->end_run (handle);
    }

    Host& host;
    const LilvPlugin* plugin;
    std::string name;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;

    LV2_Worker_Schedule scheduleFeature {};
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featurePointers;

    std::vector<uint32_t> audioIns, audioOuts;
    std::vector<float> controls;
    std::vector<std::vector<uint64_t>> atomBuffers;
    std::vector<LV2_Atom_Sequence*> atomIns, atomOuts;
    std::vector<std::pair<std::string, float>> pendingParameters;
    std::vector<std::vector<uint8_t>> pendingWork, responses;
};

//==============================================================================
// A contender: one stereo effect, made of one stereo plug-in or of one mono
// plug-in per channel (as a host runs a mono effect on a stereo track).
struct Contender
{
    // Also used by main to find the reference peers, by label prefix.
    std::string label;
    std::vector<std::unique_ptr<Plugin>> plugins;
    // One entry per measured round, in round order, as CPU nanoseconds per stereo frame. Warm-up
    // rounds add nothing here.
    std::vector<double> nsPerFrame;
    // Largest absolute output sample seen in any round, warm-up included. main requires it to
    // exceed 0.001 for the run to pass.
    double peak = 0.0;
    // Becomes false at the first NaN or infinite output sample and stays false.
    bool finite = true;

    // A single plug-in gets both channel pointers. With two mono plug-ins, plug-in c is given
    // &in[c] and &out[c], so its only audio port reads and writes channel c.
    void process (const float* const* in, float* const* out, uint32_t frames)
    {
        if (plugins.size() == 1)
        {
            plugins[0]->run (in, out, frames);
        }
        else
        {
            for (size_t c = 0; c < plugins.size(); ++c)
                plugins[c]->run (&in[c], &out[c], frames);
        }
    }
};

// Returns null when no loaded bundle declares the URI.
const LilvPlugin* findPlugin (Host& host, const char* uri)
{
    LilvNode* node = lilv_new_uri (host.world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (host.world), node);
    lilv_node_free (node);
    return plugin;
}

std::unique_ptr<Plugin> makePlugin (Host& host, const char* uri, const std::string& label)
{
    const LilvPlugin* plugin = findPlugin (host, uri);
    // A missing plug-in is not an error here; makeContender turns it into an empty optional.
    if (plugin == nullptr)
        return nullptr;
    return std::make_unique<Plugin> (host, plugin, label);
}

/** Builds a stereo contender from a stereo plug-in or two mono ones; empty
    when the plug-in is not installed. */
std::optional<Contender> makeContender (Host& host, const char* uri, const std::string& label)
{
    auto first = makePlugin (host, uri, label);
    if (first == nullptr)
        return std::nullopt;

    Contender contender;
    contender.label = label;
    // A plug-in counts as mono only with exactly one audio input and one audio output. Anything
    // other than 1-in 1-out or 2-in 2-out ends the program.
    const bool mono = first->numAudioInputs() == 1 && first->numAudioOutputs() == 1;
    if (! mono && (first->numAudioInputs() != 2 || first->numAudioOutputs() != 2))
        first->fail ("is neither mono nor stereo");
    contender.plugins.push_back (std::move (first));
    if (mono)
    {
        contender.label += " (mono, one per channel)";
        // The second mono instance is a separate instantiation of the same URI, so the two
        // channels keep independent state.
        contender.plugins.push_back (makePlugin (host, uri, label));
    }
    return contender;
}

//==============================================================================
// MorvaneEcho's settings, sent as patch:Set messages with the parameter URIs
// its description declares, then read back from its saved state.
struct Setting
{
    const char* id;
    float value;
};

// Read by the ids parameterUri matches against the plug-in's declared writable parameters. They
// are sent as patch:Set messages and later compared with the saved state within 0.0001.
const std::vector<Setting> everythingOn {
    { "chaosAmount", 1.0f }, { "chaosMode", 1.0f }, { "reverbOn", 1.0f },
    { "reverbOnDry", 1.0f }, { "reverbMix", 0.5f }, { "mix", 0.5f },
};

// Collects the objects of every statement with the plug-in as subject and patch:writable as
// predicate, as URI strings, in the order lilv returns them.
std::vector<std::string> writableParameters (Host& host, const LilvPlugin* plugin)
{
    std::vector<std::string> uris;
    LilvNode* writable = lilv_new_uri (host.world, LV2_PATCH__writable);
    LilvNodes* nodes = lilv_world_find_nodes (host.world, lilv_plugin_get_uri (plugin), writable, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    uris.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
    lilv_nodes_free (nodes);
    lilv_node_free (writable);
    return uris;
}

// Picks the first writable URI that ends in id right after ':' or '#'. For example, with id "mix",
// a URI ending "#mix" matches, but one ending "#automix" or "#Mix" does not. No match returns an
// empty string.
std::string parameterUri (const std::vector<std::string>& writable, const std::string& id)
{
    for (const auto& uri : writable)
        if (uri.size() > id.size() && uri.compare (uri.size() - id.size(), id.size(), id) == 0
            && (uri[uri.size() - id.size() - 1] == ':' || uri[uri.size() - id.size() - 1] == '#'))
            return uri;
    return {};
}

/** JUCE keeps a plug-in's state as text: the byte count, a dot, then six
    bits per character from its own alphabet, least significant bits first. */
std::vector<uint8_t> decodeJuceBase64 (const std::string& text)
{
    // Text without a dot holds no byte count and decodes to no bytes.
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    const auto size = static_cast<size_t> (std::strtoul (text.substr (0, dot).c_str(), nullptr, 10));
    // A character's position in this string is its 6-bit value.
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // The output size comes only from the count before the dot. Bits beyond size * 8 are dropped
    // and unfilled bytes stay 0.
    std::vector<uint8_t> bytes (size, 0);
    size_t bit = 0;
    // Stops at the end of the text or at an embedded NUL. Characters outside the alphabet are
    // skipped without consuming bits.
    for (size_t i = dot + 1; i < text.size() && text[i] != '\0'; ++i)
    {
        const auto value = alphabet.find (text[i]);
        if (value == std::string::npos)
            continue;
        // Bits are placed from least significant upward, continuing across characters. For
        // example, "1.B": size 1, 'B' has value 2, its bit 1 lands in bit 1 of byte 0, giving
        // 0x02.
        for (size_t b = 0; b < 6; ++b, ++bit)
            if (((value >> b) & 1u) != 0 && bit / 8 < size)
                bytes[bit / 8] = static_cast<uint8_t> (bytes[bit / 8] | (1u << (bit % 8)));
    }
    return bytes;
}

/** A parameter's value in MorvaneEcho's saved state (a JUCE ValueTree in
    binary form): the PARAM child whose id is the parameter's holds a
    "value" property, written as a one-byte size 9, a double marker (4) and
    the double itself. */
std::optional<double> storedValue (const std::vector<uint8_t>& state, const std::string& id)
{
    // Searches for the id followed by NUL, then "value" followed by NUL, in the raw bytes. The
    // first occurrence wins.
    std::string pattern = id;
    pattern.push_back ('\0');
    pattern += "value";
    pattern.push_back ('\0');
    // Copied into a string so that std::string::find can search bytes that include NULs.
    const std::string haystack (state.begin(), state.end());
    const auto at = haystack.find (pattern);
    if (at == std::string::npos)
        return std::nullopt;
    const auto v = at + pattern.size();
    // Needs 3 marker bytes plus the 8-byte double after the pattern, hence v + 11. Anything else
    // yields nullopt.
    if (v + 11 > state.size() || state[v] != 1 || state[v + 1] != 9 || state[v + 2] != 4)
        return std::nullopt;
    double value = 0.0;
    // memcpy avoids an unaligned read. The double is taken in this machine's byte order.
    std::memcpy (&value, &state[v + 3], sizeof (double));
    return value;
}

//==============================================================================
struct Options
{
    // Defaults to the build's bundle directory, set when the program is compiled.
    std::string bundle = MORVANE_LV2_BUNDLE_DIR;
    int rounds = 31;
    double secondsPerRound = 2.0;
    bool check = false;
};

// Reads arguments left to right, so a later repeat of an option overrides an earlier one.
Options parseOptions (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Consumes the following argument as the option's value, or exits with 2 when the option
        // is the last argument.
        const auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "%s needs a value\n", arg.c_str());
                std::exit (2);
            }
            return argv[++i];
        };
        // Rounds are held to at least 3 and seconds to at least 0.1. A non-numeric value parses as
        // 0 and is raised to that floor.
        if (arg == "--bundle")
            options.bundle = next();
        else if (arg == "--rounds")
            options.rounds = std::max (3, std::atoi (next().c_str()));
        else if (arg == "--seconds")
            options.secondsPerRound = std::max (0.1, std::atof (next().c_str()));
        else if (arg == "--check")
            options.check = true;
        else
        {
            std::printf ("usage: %s [--bundle DIR] [--rounds N] [--seconds S] [--check]\n"
                         "  --bundle DIR  the MorvaneEcho.lv2 bundle to measure (default: the build's)\n"
                         "  --rounds N    interleaved repetitions (default 31)\n"
                         "  --seconds S   audio per plug-in and round (default 2)\n"
                         "  --check       fail when a ratio exceeds its target\n",
                         argv[0]);
            // An unknown argument prints the usage and exits with 2. "-h" and "--help" reach this
            // branch too but exit with 0.
            std::exit (arg == "-h" || arg == "--help" ? 0 : 2);
        }
    }
    return options;
}

/** Runs both contenders over the same noise; true when their output differs. */
bool outputsDiffer (Contender& a, Contender& b, const std::vector<std::vector<float>>& noise, int blocks)
{
    // Both output buffers hold two channels of blockSize samples, one after the other.
    std::vector<float> outA (2 * blockSize), outB (2 * blockSize);
    float* pa[2] = { outA.data(), outA.data() + blockSize };
    float* pb[2] = { outB.data(), outB.data() + blockSize };
    const size_t length = noise[0].size();
    bool differ = false;
    for (int block = 0; block < blocks; ++block)
    {
        // Wraps so that every block lies wholly inside the noise. With 96000 samples the modulus
        // is 95488: block 186 starts at 95232 and block 187 at 95744 % 95488 = 256.
        const size_t start = (static_cast<size_t> (block) * blockSize) % (length - blockSize);
        const float* in[2] = { noise[0].data() + start, noise[1].data() + start };
        a.process (in, pa, blockSize);
        b.process (in, pb, blockSize);
        // Every sample of both channels is compared, with a tolerance of 1e-6. The loop keeps
        // going after a difference, so both contenders always process the same number of blocks.
        for (size_t s = 0; s < outA.size(); ++s)
            differ = differ || std::abs (outA[s] - outB[s]) > 1e-6f;
    }
    return differ;
}
} // namespace

/** Loads the MorvaneEcho bundle asked for and every other bundle on the LV2
    path (LV2_PATH, else lilv's default), except other MorvaneEcho bundles:
    lilv merges bundles that declare the same plug-in, so a copy installed
    in ~/.lv2 would otherwise be what gets measured. */
void loadBundles (Host& host, const std::string& morvaneBundle)
{
    namespace fs = std::filesystem;
    const auto load = [&host] (const fs::path& dir)
    {
        auto uri = dir.string();
        // lilv expects a bundle URI ending in a slash, so one is appended when missing.
        if (uri.empty() || uri.back() != '/')
            uri += '/';
        LilvNode* bundle = lilv_new_file_uri (host.world, nullptr, uri.c_str());
        lilv_world_load_bundle (host.world, bundle);
        lilv_node_free (bundle);
    };

    std::error_code error;
    // Canonicalised so that it can be compared with the canonical paths of the entries found on
    // the search path.
    const auto asked = fs::weakly_canonical (morvaneBundle, error);
    load (asked);

    // LV2_PATH, when set, replaces the built-in list completely.
    const char* path = std::getenv ("LV2_PATH");
    std::string dirs = path != nullptr ? path : "~/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2:/usr/local/lib/lv2";
    const char* home = std::getenv ("HOME");
    // Splits on ':'. Using start <= size lets a trailing entry be read. For example, "a:b" yields
    // "a" then "b", and then start = 4 ends the loop; "a:" yields "a" and an empty entry that is
    // skipped.
    for (size_t start = 0; start <= dirs.size();)
    {
        const auto end = std::min (dirs.find (':', start), dirs.size());
        std::string dir = dirs.substr (start, end - start);
        start = end + 1;
        // A leading "~/" is expanded from HOME. Without HOME the entry stays unexpanded and is
        // skipped unless such a directory exists.
        if (dir.rfind ("~/", 0) == 0 && home != nullptr)
            dir = home + dir.substr (1);
        // Errors go into error rather than throwing, so unreadable or missing directories are
        // skipped.
        if (dir.empty() || ! fs::is_directory (dir, error))
            continue;
        for (const auto& entry : fs::directory_iterator (dir, error))
        {
            const auto bundle = fs::weakly_canonical (entry.path(), error);
            // Skips the bundle already loaded above and any other directory named MorvaneEcho.lv2,
            // so that only the requested copy declares the plug-in.
            if (entry.is_directory (error) && bundle != asked && entry.path().filename() != "MorvaneEcho.lv2")
                load (bundle);
        }
    }
}

int main (int argc, char** argv)
{
    // Bad options exit with status 2 before anything is loaded.
    const auto options = parseOptions (argc, argv);

#if defined(__SSE__)
    // Flush denormals to zero, as audio hosts do on their processing threads.
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif

    // Destroyed after the contenders declared below, since locals are destroyed in reverse order.
    // This keeps the world alive while instances are freed.
    Host host;
    // Loads all bundles explicitly rather than through lilv's own discovery, so that only the
    // requested copy of the measured plug-in is present.
    loadBundles (host, options.bundle);

    // Missing from the requested bundle gives exit code 2.
    const LilvPlugin* morvane = findPlugin (host, morvaneUri);
    if (morvane == nullptr)
    {
        std::fprintf (stderr, "MorvaneEcho (%s) not found in %s\n", morvaneUri, options.bundle.c_str());
        return 2;
    }
    std::printf ("MorvaneEcho: %s\n", lilv_node_as_uri (lilv_plugin_get_library_uri (morvane)));

    // Stereo noise, long enough that the blocks do not repeat within a round.
    std::vector<std::vector<float>> noise (2, std::vector<float> (static_cast<size_t> (sampleRate * 2.0)));
    // A fixed seed makes every run process the same 96000 samples per channel.
    std::mt19937 random (12345);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (auto& channel : noise)
        for (auto& sample : channel)
            sample = uniform (random);

    // MorvaneEcho's parameters by the URIs its description declares writable.
    const auto writable = writableParameters (host, morvane);
    // Settings are queued on the first instance only and reach it as messages in its first block.
    auto makeMorvane = [&] (const std::string& label, const std::vector<Setting>& settings)
    {
        auto contender = makeContender (host, morvaneUri, label);
        for (const auto& s : settings)
        {
            // A setting whose id matches no declared writable parameter ends the program.
            const auto uri = parameterUri (writable, s.id);
            if (uri.empty())
                contender->plugins[0]->fail (std::string ("declares no writable parameter ") + s.id);
            contender->plugins[0]->setParameter (uri, s.value);
        }
        // The contender is known to exist, since the plug-in was found above. Its instances are
        // moved out through their unique_ptrs, so their addresses do not change.
        return std::move (*contender);
    };

    // Order matters: index 0 is the defaults instance and index 1 the everything-on instance. The
    // checks and the ratios below use these indices.
    std::vector<Contender> contenders;
    contenders.push_back (makeMorvane ("MorvaneEcho, defaults", {}));
    contenders.push_back (makeMorvane ("MorvaneEcho, everything on", everythingOn));

    struct Peer
    {
        const char* uri;
        const char* label;
        std::vector<std::pair<const char*, float>> controls;
    };
    const std::vector<Peer> peers {
        { "http://calf.sourceforge.net/plugins/VintageDelay", "Calf Vintage Delay", {} },
        // One tap (a quarter note at its default 120 BPM) with its feedback on.
        { "http://lsp-plug.in/plugins/lv2/art_delay_stereo",
          "LSP Artistic Delay Stereo, one tap with feedback",
          { { "on0", 1.0f }, { "frac0", 1.0f }, { "den0", 4.0f }, { "fbe0", 1.0f }, { "fbg0", 0.5f } } },
        { "urn:zamaudio:ZamDelay", "ZamDelay", {} },
        { "urn:dragonfly:plate", "Dragonfly Plate", {} },
        { "http://calf.sourceforge.net/plugins/Reverb", "Calf Reverb", {} },
    };
    // Peers not installed are only listed, and the benchmark runs without them.
    std::vector<std::string> missing;
    for (const auto& peer : peers)
    {
        auto contender = makeContender (host, peer.uri, peer.label);
        if (! contender)
        {
            missing.emplace_back (peer.label);
            continue;
        }
        // Each control is set on every instance, so both mono channels get the same settings.
        for (auto& plugin : contender->plugins)
            for (const auto& [symbol, value] : peer.controls)
                plugin->setControl (symbol, value);
        contenders.push_back (std::move (*contender));
    }
    for (const auto& label : missing)
        std::printf ("not installed (scripts/setup --bench): %s\n", label.c_str());

    // Did the settings take? Read them back from the plug-in's saved state,
    // after a block has carried the messages in.
    {
        std::vector<float> out (2 * blockSize);
        float* outs[2] = { out.data(), out.data() + blockSize };
        const float* ins[2] = { noise[0].data(), noise[1].data() };
        // Runs one block so that the queued patch:Set messages are delivered before the state is
        // read. The everything-on contender thereby processes one block more than the others
        // before the warm-up.
        contenders[1].process (ins, outs, blockSize);

        // The key URI under which the plug-in is expected to save its state text.
        const auto stateKey = std::string (morvaneUri) + ":StateString";
        const auto text = contenders[1].plugins[0]->savedState (stateKey);
        if (! text)
            contenders[1].plugins[0]->fail ("saved no state under " + stateKey);
        const auto state = decodeJuceBase64 (*text);
        std::printf ("Everything on, read back from the plug-in's state:");
        for (const auto& s : everythingOn)
        {
            // Each setting must be found in the state and equal what was sent within 0.0001.
            // Otherwise the program exits with 2 and names the setting.
            const auto value = storedValue (state, s.id);
            if (! value || std::abs (*value - static_cast<double> (s.value)) > 1e-4)
            {
                std::printf ("\n");
                contenders[1].plugins[0]->fail (
                    std::string ("did not take ") + s.id + " = " + std::to_string (s.value)
                    + (value ? ", it holds " + std::to_string (*value) : ", not found in its state"));
            }
            std::printf (" %s=%g", s.id, *value);
        }
        std::printf ("\n");

        // And the sound changes: fresh instances, one with defaults, one
        // with everything on, over the same two seconds of noise.
        auto defaults = makeMorvane ("defaults", {});
        // New instances, so that this comparison does not change the state of the instances that
        // are timed.
        auto allOn = makeMorvane ("everything on", everythingOn);
        // 2 * 48000 / 512 truncates to 187 blocks, about two seconds.
        if (! outputsDiffer (defaults, allOn, noise, static_cast<int> (2.0 * sampleRate / blockSize)))
            contenders[1].plugins[0]->fail ("sounds the same with everything on as with its defaults");
    }

    // Warm up (allocations, caches, reverb tails), then interleaved rounds.
    const int blocksPerRound = static_cast<int> (options.secondsPerRound * sampleRate / blockSize);
    // Shared by all contenders. Only the peak and finiteness are taken from it; the output samples
    // themselves are discarded.
    std::vector<float> out (2 * blockSize);
    float* outs[2] = { out.data(), out.data() + blockSize };
    const size_t length = noise[0].size();
    // One read position for all contenders. It advances with every block, so successive rounds and
    // contenders read different slices of the noise.
    size_t position = 0;

    // Runs blocksPerRound blocks (187 with the default 2 s). When measure is true it records CPU
    // ns per frame. For example, 0.01 s of CPU over 187 * 512 = 95744 frames gives about 104.4 ns.
    auto runRound = [&] (Contender& contender, bool measure)
    {
        double busy = 0.0;
        for (int block = 0; block < blocksPerRound; ++block)
        {
            // Advanced before use and wrapped like outputsDiffer, so a block never reads past the
            // end of the noise.
            position = (position + blockSize) % (length - blockSize);
            const float* ins[2] = { noise[0].data() + position, noise[1].data() + position };
            // Only the process call is timed, in this thread's CPU time. Input setup and the
            // output scan below are excluded.
            const double start = threadCpuSeconds();
            contender.process (ins, outs, blockSize);
            busy += threadCpuSeconds() - start;
            // Scans both channels. The scan runs in warm-up rounds too, so they also count toward
            // peak and finite.
            for (const float sample : out)
            {
                contender.finite = contender.finite && std::isfinite (sample);
                contender.peak = std::max (contender.peak, static_cast<double> (std::abs (sample)));
            }
        }
        if (measure)
            contender.nsPerFrame.push_back (busy * 1e9 / (static_cast<double> (blocksPerRound) * blockSize));
    };

    // One unmeasured round per contender first.
    for (auto& contender : contenders)
        runRound (contender, false);
    // Interleaved: every contender runs once per round, so each has exactly options.rounds
    // measurements, index-aligned by round.
    for (int round = 0; round < options.rounds; ++round)
        for (auto& contender : contenders)
            runRound (contender, true);

    std::printf ("\n48 kHz stereo noise, %d-sample blocks, %d interleaved rounds of %.1f s per plug-in; CPU time\n\n",
                 blockSize,
                 options.rounds,
                 options.secondsPerRound);
    std::printf ("%-58s %12s %10s\n", "plug-in", "ns / frame", "peak out");
    // False if any contender produced a non-finite sample or peaked at no more than 0.001.
    bool allSound = true;
    for (const auto& contender : contenders)
    {
        std::printf ("%-58s %12.1f %10.3f%s\n",
                     contender.label.c_str(),
                     median (contender.nsPerFrame),
                     contender.peak,
                     contender.finite ? "" : "  NOT FINITE");
        allSound = allSound && contender.finite && contender.peak > 1e-3;
    }

    // Matches by label prefix, so a peer running as two mono instances, whose label has a suffix,
    // is still found.
    const auto find = [&] (const std::string& prefix) -> const Contender*
    {
        for (const auto& c : contenders)
            if (c.label.rfind (prefix, 0) == 0)
                return &c;
        return nullptr;
    };
    const auto* calfDelay = find ("Calf Vintage Delay");
    const auto* plate = find ("Dragonfly Plate");
    // Without both references no ratios are printed. The exit code is 1 under --check and 0
    // otherwise, and the silence check below is not reached.
    if (calfDelay == nullptr || plate == nullptr)
    {
        std::printf ("\nThe ratios need Calf Vintage Delay and Dragonfly Plate (scripts/setup --bench).\n");
        return options.check ? 1 : 0;
    }

    // The ratio of the medians, and the spread of the same ratio taken round
    // by round: within a round the plug-ins run a few milliseconds apart, so
    // a busy spell of the machine shows as spread rather than as a bias.
    struct Ratio
    {
        const char* label;
        double target, ofMedians;
        std::vector<double> perRound;
    };
    const auto& calf = calfDelay->nsPerFrame;
    const auto& plates = plate->nsPerFrame;
    // The first ratio compares the defaults instance with the delay alone. The second compares
    // everything on with the delay plus twice the plate.
    Ratio ratios[] = {
        { "defaults / Calf Vintage Delay", 0.60, median (contenders[0].nsPerFrame) / median (calf), {} },
        { "everything on / (Calf Vintage Delay + 2 Dragonfly Plates)",
          0.85,
          median (contenders[1].nsPerFrame) / (median (calf) + 2.0 * median (plates)),
          {} },
    };
    // Builds the same ratios round by round from same-round measurements. This relies on all
    // contenders having equally many entries.
    for (size_t round = 0; round < calf.size(); ++round)
    {
        ratios[0].perRound.push_back (contenders[0].nsPerFrame[round] / calf[round]);
        ratios[1].perRound.push_back (contenders[1].nsPerFrame[round] / (calf[round] + 2.0 * plates[round]));
    }

    std::printf ("\n%-58s %8s   %-17s %s\n", "ratio", "medians", "rounds: quartiles", "target");
    bool withinTargets = true;
    for (auto& ratio : ratios)
    {
        // Sorted so that the quartiles can be read by index. With n = 31 they are elements 7 and
        // 23, with the median at 15.
        std::sort (ratio.perRound.begin(), ratio.perRound.end());
        const auto n = ratio.perRound.size();
        std::printf ("%-58s %8.2f   %.2f  %.2f  %.2f  <= %.2f\n",
                     ratio.label,
                     ratio.ofMedians,
                     ratio.perRound[n / 4],
                     median (ratio.perRound),
                     ratio.perRound[(3 * n) / 4],
                     ratio.target);
        // Pass or fail depends only on the ratio of medians. The per-round quartiles are printed
        // but not judged.
        withinTargets = withinTargets && ratio.ofMedians <= ratio.target;
    }

    // A silent or non-finite plug-in fails the run with exit code 1, with or without --check.
    if (! allSound)
    {
        std::printf ("\nA plug-in above was silent or produced non-finite samples.\n");
        return 1;
    }
    // Ratios above target fail the run only under --check.
    if (options.check && ! withinTargets)
    {
        std::printf ("\nA ratio exceeds its target.\n");
        return 1;
    }
    return 0;
}
