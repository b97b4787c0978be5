#pragma once

// A small CLAP host of our own, on the CLAP C API alone: it loads a built
// .clap module with dlopen and plays the host's part for one plug-in
// instance (the host extensions a Linux DAW offers: timers and file
// descriptors for the plug-in's message loop, thread checks, parameter
// flushes, GUI resize requests), so the tests see what a CLAP host sees.
// Shared by the CLAP host tests and the cross-format checks in the VST3
// host tests, which is why it uses no JUCE.

#include <clap/clap.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace claphost
{
/** One processing call's parameter change, at a sample of the block. */
struct ParamChange
{
    uint32_t sample;
    clap_id id;
    double value;
};

class ClapPlugin
{
public:
    /** Loads the module at `path` and creates its plug-in `pluginId` (empty:
        the first the factory lists). Null, with `error` saying why, when any
        step fails. */
    static std::unique_ptr<ClapPlugin>
        load (const std::string& path, std::string& error, const std::string& pluginId = {});

    ~ClapPlugin();
    ClapPlugin (const ClapPlugin&) = delete;
    ClapPlugin& operator= (const ClapPlugin&) = delete;

    const clap_plugin_descriptor& descriptor() const { return *plugin->desc; }
    const clap_plugin& raw() const { return *plugin; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    // Parameters, in the plug-in's order (read once when it was created).
    const std::vector<clap_param_info>& params() const { return paramInfos; }
    const clap_param_info* param (clap_id id) const;
    /** The info of the parameter whose name is `name`; null if none. */
    const clap_param_info* paramNamed (const std::string& name) const;
    double value (clap_id id) const;
    std::string valueToText (clap_id id, double value) const;
    bool textToValue (clap_id id, const std::string& text, double& value) const;

    // Audio: activation on the main thread, processing on the caller's
    // thread, which becomes the audio thread until stopProcessing().
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    /** One process() call, in place on `channels` (two non-interleaved
        channels of at least `frames` samples), with the given parameter
        changes as its input events (in sample order). Allocates nothing. */
    clap_process_status
        process (float* const* channels, uint32_t frames, const ParamChange* changes = nullptr, size_t numChanges = 0);
    /** The parameter changes outside processing, through params.flush. */
    void flush (const ParamChange* changes, size_t numChanges);

    // State, through clap.state.
    bool saveState (std::vector<uint8_t>& into) const;
    bool loadState (const std::vector<uint8_t>& from);

    /** Runs the host's main-thread duties for `duration`: the plug-in's
        timers when due, its file descriptors when readable, and the
        callbacks it asked for. */
    void pumpMainThread (std::chrono::milliseconds duration);

    /** Sizes the plug-in asked the host for through gui.request_resize. */
    const std::vector<std::pair<uint32_t, uint32_t>>& resizeRequests() const { return requestedSizes; }
    size_t timersRegistered() const { return timers.size(); }
    size_t fdsRegistered() const { return fds.size(); }

private:
    ClapPlugin() = default;

    struct Timer
    {
        clap_id id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };

    static ClapPlugin& self (const clap_host* host) { return *static_cast<ClapPlugin*> (host->host_data); }
    static const void* hostExtension (const clap_host* host, const char* id);

    void* module = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin* plugin = nullptr;
    clap_host host {};
    const std::thread::id mainThread = std::this_thread::get_id();
    // The plug-in asks which thread it is on, and for a callback, from any thread.
    std::atomic<std::thread::id> audioThread {};
    std::atomic<bool> processing { false }, callbackRequested { false };
    bool activated = false;
    std::vector<clap_param_info> paramInfos;
    std::vector<Timer> timers;
    std::vector<int> fds;
    clap_id nextTimerId = 1;
    std::vector<std::pair<uint32_t, uint32_t>> requestedSizes;

    // Reused by every process() call, so the host side allocates nothing.
    std::vector<clap_event_param_value> inputEvents;
    int64_t steadyTime = 0;
};

/** The path of the module the build made, from the compile definition
    MORVANE_CLAP_FILE, or the one MORVANE_CLAP_MODULE names when it is set. */
std::string modulePath();
} // namespace claphost
