/*
 * Implements a minimal CLAP host for one plug-in instance. load() opens the module with dlopen,
 * checks and initialises its entry, creates the plug-in through the factory and caches its
 * parameter infos; the destructor undoes those steps in reverse. The plug-in calls back through
 * the clap_host whose host_data points at this object, and hostExtension hands out static
 * extension tables whose callbacks record timers, descriptors, resize sizes and callback requests
 * on it. process() and flush() wrap ParamChange arrays as CLAP parameter events, saveState and
 * loadState pass state through in-memory streams, and pumpMainThread later services what the
 * callbacks recorded.
 */
#include "ClapPlugin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <poll.h>

namespace claphost
{
namespace
{
    // Parameter changes one process() call can carry; the events' storage is
    // reserved for this many up front.
    constexpr size_t maxEventsPerCall = 1024;

    // Context behind a clap_input_events: a borrowed array and its length, built on the stack by
    // process() and flush() and read only during that call.
    struct EventList
    {
        const clap_event_param_value* events;
        uint32_t count;
    };

    uint32_t CLAP_ABI eventCount (const clap_input_events* list)
    {
        return static_cast<const EventList*> (list->ctx)->count;
    }

    const clap_event_header* CLAP_ABI eventAt (const clap_input_events* list, uint32_t index)
    {
        const auto& events = *static_cast<const EventList*> (list->ctx);
        // An index past the end gives null instead of reading beyond the array.
        return index < events.count ? &events.events[index].header : nullptr;
    }

    // What the plug-in sends back (gestures, values its window changed) is
    // not what these tests look at.
    bool CLAP_ABI dropEvent (const clap_output_events*, const clap_event_header*) { return true; }

    // The cookie comes from the cached info when the id is known and is null otherwise; -1 in
    // note_id, port_index, channel and key makes the change apply to the whole parameter, not one
    // note.
    clap_event_param_value makeEvent (const ParamChange& change, const clap_param_info* info)
    {
        clap_event_param_value event {};
        event.header.size = sizeof (event);
        event.header.time = change.sample;
        event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        event.header.type = CLAP_EVENT_PARAM_VALUE;
        event.param_id = change.id;
        event.cookie = info != nullptr ? info->cookie : nullptr;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = change.value;
        return event;
    }

    struct MemoryOut
    {
        std::vector<uint8_t>* bytes;
    };

    // Takes every byte offered and reports all of them written, so the plug-in never sees a
    // partial write.
    int64_t CLAP_ABI writeBytes (const clap_ostream* stream, const void* buffer, uint64_t size)
    {
        auto& bytes = *static_cast<MemoryOut*> (stream->ctx)->bytes;
        const auto* begin = static_cast<const uint8_t*> (buffer);
        bytes.insert (bytes.end(), begin, begin + size);
        return static_cast<int64_t> (size);
    }

    struct MemoryIn
    {
        const std::vector<uint8_t>* bytes;
        size_t position;
    };

    // Hands the state over in small pieces, as a host reading a project file
    // may: the plug-in has to keep reading until the end.
    int64_t CLAP_ABI readBytes (const clap_istream* stream, void* buffer, uint64_t size)
    {
        auto& in = *static_cast<MemoryIn*> (stream->ctx);
        // At most 100 bytes per read, and 0 once the end is reached: a 250-byte state read with a
        // large buffer arrives as 100, 100, 50, then 0. position never passes size, so the
        // subtraction cannot wrap.
        const auto n = std::min<size_t> ({ static_cast<size_t> (size), in.bytes->size() - in.position, 100 });
        std::memcpy (buffer, in.bytes->data() + in.position, n);
        in.position += n;
        return static_cast<int64_t> (n);
    }
} // namespace

std::string modulePath()
{
    // A set, non-empty environment value wins over the path fixed at build time.
    if (const char* path = std::getenv ("MORVANE_CLAP_MODULE"); path != nullptr && *path != '\0')
        return path;
    return MORVANE_CLAP_FILE;
}

std::unique_ptr<ClapPlugin> ClapPlugin::load (const std::string& path, std::string& error, const std::string& pluginId)
{
    // Every early return below destroys `loaded`, so its destructor releases whichever of module,
    // entry and plugin were set before the failure.
    std::unique_ptr<ClapPlugin> loaded (new ClapPlugin());
    auto& p = *loaded;

    // RTLD_NOW resolves all of the module's symbols here, so an unresolved one fails this load
    // rather than a later call.
    p.module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (p.module == nullptr)
    {
        error = std::string ("dlopen: ") + dlerror();
        return nullptr;
    }
    p.entry = static_cast<const clap_plugin_entry*> (dlsym (p.module, "clap_entry"));
    if (p.entry == nullptr || ! clap_version_is_compatible (p.entry->clap_version))
    {
        error = "no compatible clap_entry in " + path;
        return nullptr;
    }
    if (! p.entry->init (path.c_str()))
    {
        // Cleared so the destructor does not call deinit on an entry whose init failed.
        p.entry = nullptr;
        error = "clap_entry.init failed";
        return nullptr;
    }
    const auto* factory = static_cast<const clap_plugin_factory*> (p.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_count (factory) == 0)
    {
        error = "the module's factory lists no plug-in";
        return nullptr;
    }
    // An empty pluginId picks the factory's first descriptor.
    const std::string id = pluginId.empty() ? factory->get_plugin_descriptor (factory, 0)->id : pluginId;

    p.host.clap_version = CLAP_VERSION_INIT;
    // Callbacks find this object through host_data via self(); it lives on the heap and cannot be
    // copied, so the pointer stays valid for the plug-in's lifetime.
    p.host.host_data = &p;
    p.host.name = "MorvaneClapHostTests";
    p.host.vendor = "Quillfen";
    p.host.url = "https://quillfen.example";
    p.host.version = "1.0.0";
    p.host.get_extension = hostExtension;
    p.host.request_restart = [] (const clap_host*) {};
    p.host.request_process = [] (const clap_host*) {};
    // May come from any thread, hence the atomic flag; pumpMainThread answers it on the main
    // thread.
    p.host.request_callback = [] (const clap_host* h) { self (h).callbackRequested = true; };

    p.plugin = factory->create_plugin (factory, &p.host, id.c_str());
    if (p.plugin == nullptr)
    {
        error = "the factory did not create " + id;
        return nullptr;
    }
    if (! p.plugin->init (p.plugin))
    {
        p.plugin->destroy (p.plugin);
        // Cleared after destroy so the destructor does not destroy the instance a second time.
        p.plugin = nullptr;
        error = "plugin.init failed";
        return nullptr;
    }

    if (const auto* params = p.extension<clap_plugin_params> (CLAP_EXT_PARAMS))
    {
        // Read once here; nothing below refreshes the cache, and pointers returned by param() stay
        // valid because the vector is never resized again.
        p.paramInfos.resize (params->count (p.plugin));
        for (uint32_t i = 0; i < p.paramInfos.size(); ++i)
            if (! params->get_info (p.plugin, i, &p.paramInfos[i]))
            {
                error = "params.get_info failed for index " + std::to_string (i);
                return nullptr;
            }
    }
    // Room for the most events process() ever queues, so its push_back calls never allocate.
    p.inputEvents.reserve (maxEventsPerCall);
    return loaded;
}

ClapPlugin::~ClapPlugin()
{
    // Teardown reverses setup: stop processing, deactivate, destroy the instance, deinit the
    // entry, and close the module last because the plug-in's code lives in it.
    if (plugin != nullptr)
    {
        if (processing)
            stopProcessing();
        if (activated)
            deactivate();
        plugin->destroy (plugin);
    }
    if (entry != nullptr)
        entry->deinit();
    if (module != nullptr)
        dlclose (module);
}

const void* ClapPlugin::hostExtension (const clap_host*, const char* id)
{
    // These tables are function-local statics shared by every instance; each callback reaches its
    // own ClapPlugin through self(h). The audio-thread answer is true only while processing, and
    // only on the thread that called startProcessing.
    static const clap_host_thread_check threadCheck {
        [] (const clap_host* h) { return std::this_thread::get_id() == self (h).mainThread; },
        [] (const clap_host* h) { return self (h).processing && std::this_thread::get_id() == self (h).audioThread; }
    };
    static const clap_host_timer_support timerSupport {
        [] (const clap_host* h, uint32_t periodMs, clap_id* timerId)
        {
            auto& p = self (h);
            // A zero period is raised to 1 ms; ids start at 1 and only count up, so a removed id
            // is not handed out again.
            const auto period = std::chrono::milliseconds (std::max<uint32_t> (periodMs, 1));
            *timerId = p.nextTimerId++;
            p.timers.push_back ({ *timerId, period, std::chrono::steady_clock::now() + period });
            return true;
        },
        [] (const clap_host* h, clap_id timerId)
        {
            auto& registered = self (h).timers;
            const auto before = registered.size();
            registered.erase (std::remove_if (registered.begin(),
                                              registered.end(),
                                              [timerId] (const Timer& t) { return t.id == timerId; }),
                              registered.end());
            // False when no timer had that id.
            return registered.size() != before;
        }
    };
    static const clap_host_posix_fd_support fdSupport {
        [] (const clap_host* h, int fd, clap_posix_fd_flags_t)
        {
            // The flags are not kept: pumpMainThread polls each registered descriptor for reading
            // only, and registering one twice adds a second entry.
            self (h).fds.push_back (fd);
            return true;
        },
        [] (const clap_host*, int, clap_posix_fd_flags_t) { return true; },
        [] (const clap_host* h, int fd)
        {
            auto& registered = self (h).fds;
            const auto before = registered.size();
            // std::remove drops every copy of fd, so unregister also clears duplicates.
            registered.erase (std::remove (registered.begin(), registered.end(), fd), registered.end());
            return registered.size() != before;
        }
    };
    static const clap_host_params params { [] (const clap_host*, clap_param_rescan_flags) {},
                                           [] (const clap_host*, clap_id, clap_param_clear_flags) {},
                                           [] (const clap_host*) {} };
    static const clap_host_state state { [] (const clap_host*) {} };
    static const clap_host_latency latency { [] (const clap_host*) {} };
    static const clap_host_log log { [] (const clap_host*, clap_log_severity, const char*) {} };
    // Only request_resize records anything; the remaining GUI requests just report success.
    static const clap_host_gui gui { [] (const clap_host*) {},
                                     [] (const clap_host* h, uint32_t width, uint32_t height)
                                     {
                                         self (h).requestedSizes.emplace_back (width, height);
                                         return true;
                                     },
                                     [] (const clap_host*) { return true; },
                                     [] (const clap_host*) { return true; },
                                     [] (const clap_host*, bool) {} };

    const std::string_view name (id);
    if (name == CLAP_EXT_THREAD_CHECK)
        return &threadCheck;
    if (name == CLAP_EXT_TIMER_SUPPORT)
        return &timerSupport;
    if (name == CLAP_EXT_POSIX_FD_SUPPORT)
        return &fdSupport;
    if (name == CLAP_EXT_PARAMS)
        return &params;
    if (name == CLAP_EXT_STATE)
        return &state;
    if (name == CLAP_EXT_LATENCY)
        return &latency;
    if (name == CLAP_EXT_LOG)
        return &log;
    if (name == CLAP_EXT_GUI)
        return &gui;
    // Any other extension id is reported unsupported.
    return nullptr;
}

const clap_param_info* ClapPlugin::param (clap_id id) const
{
    for (const auto& info : paramInfos)
        if (info.id == id)
            return &info;
    return nullptr;
}

const clap_param_info* ClapPlugin::paramNamed (const std::string& name) const
{
    for (const auto& info : paramInfos)
        if (name == info.name)
            return &info;
    return nullptr;
}

double ClapPlugin::value (clap_id id) const
{
    // The caller sees this sentinel if get_value leaves v unwritten.
    double v = -1.0e9;
    extension<clap_plugin_params> (CLAP_EXT_PARAMS)->get_value (plugin, id, &v);
    return v;
}

std::string ClapPlugin::valueToText (clap_id id, double v) const
{
    char text[256] {};
    // The buffer starts zeroed, so the text ends in a terminator even if the plug-in writes less;
    // on failure a marker string comes back instead.
    if (! extension<clap_plugin_params> (CLAP_EXT_PARAMS)->value_to_text (plugin, id, v, text, sizeof (text)))
        return "<value_to_text failed>";
    return text;
}

bool ClapPlugin::textToValue (clap_id id, const std::string& text, double& v) const
{
    return extension<clap_plugin_params> (CLAP_EXT_PARAMS)->text_to_value (plugin, id, text.c_str(), &v);
}

bool ClapPlugin::activate (double sampleRate, uint32_t maxFrames)
{
    // The minimum frame count is fixed at 1; the flag tells the destructor whether deactivate is
    // still due.
    activated = plugin->activate (plugin, sampleRate, 1, maxFrames);
    return activated;
}

void ClapPlugin::deactivate()
{
    plugin->deactivate (plugin);
    activated = false;
}

bool ClapPlugin::startProcessing()
{
    // The calling thread becomes the audio thread for the thread-check extension, which answers
    // true for it only once start_processing has succeeded.
    audioThread = std::this_thread::get_id();
    processing = plugin->start_processing (plugin);
    return processing;
}

void ClapPlugin::stopProcessing()
{
    plugin->stop_processing (plugin);
    processing = false;
}

clap_process_status
    ClapPlugin::process (float* const* channels, uint32_t frames, const ParamChange* changes, size_t numChanges)
{
    // Capped to the reserved capacity so no push_back allocates: 1500 changes send only the first
    // 1024.
    numChanges = std::min (numChanges, maxEventsPerCall);
    inputEvents.clear();
    for (size_t i = 0; i < numChanges; ++i)
        inputEvents.push_back (makeEvent (changes[i], param (changes[i].id)));

    EventList list { inputEvents.data(), static_cast<uint32_t> (inputEvents.size()) };
    const clap_input_events in { &list, eventCount, eventAt };
    const clap_output_events out { nullptr, dropEvent };

    clap_audio_buffer audioIn {}, audioOut {};
    // Input and output share the same channel pointers, so the plug-in works in place;
    // clap_audio_buffer takes non-const pointers, hence the cast.
    audioIn.data32 = const_cast<float**> (channels);
    audioIn.channel_count = 2;
    audioOut = audioIn;

    // Hosts describe their transport in every call: stopped at the start,
    // 120 BPM in 4/4.
    clap_event_transport transport {};
    transport.header.size = sizeof (transport);
    transport.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    transport.header.type = CLAP_EVENT_TRANSPORT;
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                      | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    transport.tempo = 120.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;

    clap_process proc {};
    // steady_time counts frames since the first call: 0 for it, 512 for the next after a 512-frame
    // block.
    proc.steady_time = steadyTime;
    proc.transport = &transport;
    proc.frames_count = frames;
    proc.audio_inputs = &audioIn;
    proc.audio_outputs = &audioOut;
    proc.audio_inputs_count = 1;
    proc.audio_outputs_count = 1;
    proc.in_events = &in;
    proc.out_events = &out;
    steadyTime += frames;
    return plugin->process (plugin, &proc);
}

void ClapPlugin::flush (const ParamChange* changes, size_t numChanges)
{
    // Unlike process(), this builds a fresh vector per call and sends every change, with no cap.
    std::vector<clap_event_param_value> events;
    for (size_t i = 0; i < numChanges; ++i)
        events.push_back (makeEvent (changes[i], param (changes[i].id)));
    EventList list { events.data(), static_cast<uint32_t> (events.size()) };
    const clap_input_events in { &list, eventCount, eventAt };
    const clap_output_events out { nullptr, dropEvent };
    extension<clap_plugin_params> (CLAP_EXT_PARAMS)->flush (plugin, &in, &out);
}

bool ClapPlugin::saveState (std::vector<uint8_t>& into) const
{
    // Cleared first, so the vector holds only what this save wrote, even if the save fails part
    // way.
    into.clear();
    MemoryOut sink { &into };
    const clap_ostream stream { &sink, writeBytes };
    const auto* ext = extension<clap_plugin_state> (CLAP_EXT_STATE);
    return ext != nullptr && ext->save (plugin, &stream);
}

bool ClapPlugin::loadState (const std::vector<uint8_t>& from)
{
    // Each load reads from the start of `from`.
    MemoryIn source { &from, 0 };
    const clap_istream stream { &source, readBytes };
    const auto* ext = extension<clap_plugin_state> (CLAP_EXT_STATE);
    return ext != nullptr && ext->load (plugin, &stream);
}

void ClapPlugin::pumpMainThread (std::chrono::milliseconds duration)
{
    const auto* timerExt = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT);
    const auto* fdExt = extension<clap_plugin_posix_fd_support> (CLAP_EXT_POSIX_FD_SUPPORT);
    const auto end = std::chrono::steady_clock::now() + duration;

    // A do-while, so even a zero duration runs one full pass of timers, descriptors and callback.
    do
    {
        // The plug-in may register or drop timers and descriptors from inside
        // these callbacks: walk copies.
        const auto now = std::chrono::steady_clock::now();
        for (const auto timer : std::vector<Timer> (timers))
            if (timer.due <= now && timerExt != nullptr)
            {
                // Rescheduled from now before on_timer runs, so a late pump fires each timer at
                // most once per pass.
                for (auto& t : timers)
                    if (t.id == timer.id)
                        t.due = now + t.period;
                timerExt->on_timer (plugin, timer.id);
            }

        std::vector<pollfd> polled;
        for (const int fd : fds)
            polled.push_back ({ fd, POLLIN, 0 });
        // The 5 ms timeout also paces the loop; with no descriptors, poll simply waits that long.
        if (poll (polled.data(), polled.size(), 5) > 0 && fdExt != nullptr)
            for (const auto& p : polled)
                if ((p.revents & POLLIN) != 0)
                    fdExt->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);

        // The flag is cleared before the call, so a request made inside on_main_thread waits for
        // the next pass.
        if (callbackRequested.exchange (false))
            plugin->on_main_thread (plugin);
    } while (std::chrono::steady_clock::now() < end);
}
} // namespace claphost
