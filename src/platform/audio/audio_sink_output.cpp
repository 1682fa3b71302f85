#include "platform/audio/audio_sink_output.h"

#include "platform/audio/audio_decoder.h"
#include "platform/audio/program_module.h"
#include "platform/audio/sound_output_module.h"

#include <atomic>
#include <dlfcn.h>

namespace trelbo {

namespace {

std::atomic<bool> s_loaded{false};

// The module's entry point, from the module loaded by the first call and kept for the run (the
// sound server's client library keeps global state that does not survive an unload); nullptr when
// it cannot be loaded.
output::MakeEntry makeEntry()
{
    static const output::MakeEntry entry = [] {
        void* handle = openProgramModule(output::moduleFileName);
        if (handle == nullptr)
            return output::MakeEntry(nullptr);
        s_loaded = true;
        return reinterpret_cast<output::MakeEntry>(dlsym(handle, output::makeEntryName));
    }();
    return entry;
}

} // namespace

AudioSinkOutput::AudioSinkOutput() = default;

AudioSinkOutput::~AudioSinkOutput()
{
    stop();
}

bool AudioSinkOutput::moduleLoaded()
{
    return s_loaded;
}

bool AudioSinkOutput::play(const SoundClip& clip, float volume)
{
    stop();
    if (!m_device) {
        const output::MakeEntry make = makeEntry();
        if (make == nullptr)
            return false;
        m_device.reset(make());
    }
    const std::optional<PcmFormat> format = m_device->open(clip.format);
    if (!format)
        return false;
    if (*format == clip.format)
        return m_device->start(clip.pcm, clip.format, volume);

    // The same sound again (the very samples, which the kept copy keeps from being freed) for
    // the same device format: converted once.
    const bool same = m_source.constData() == clip.pcm.constData() && m_source.size() == clip.pcm.size()
                      && m_sourceFormat == clip.format && m_deviceFormat == *format;
    if (!same) {
        std::optional<QByteArray> converted = convertPcm(clip.pcm, clip.format, *format);
        if (!converted)
            return false;
        m_source = clip.pcm;
        m_sourceFormat = clip.format;
        m_deviceFormat = *format;
        m_converted = std::move(*converted);
    }
    return m_device->start(m_converted, *format, volume);
}

void AudioSinkOutput::stop()
{
    if (m_device)
        m_device->stop();
}

void AudioSinkOutput::setVolume(float volume)
{
    if (m_device)
        m_device->setVolume(volume);
}

} // namespace trelbo
