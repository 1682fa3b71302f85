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

// The output's side on its own thread: the module's device, made by the first sound, and the last
// conversion.
struct AudioSinkOutput::Device {
    std::unique_ptr<output::SoundDevice> sink;
    QByteArray source; // the clip's samples last converted
    PcmFormat sourceFormat;
    PcmFormat sinkFormat;
    QByteArray converted;

    void play(const SoundClip& clip, float volume, output::SoundDevice::Started started)
    {
        if (!sink) {
            const output::MakeEntry make = makeEntry();
            if (make == nullptr) {
                started(false);
                return;
            }
            sink.reset(make());
        }
        const PcmFormat format = sink->playable(clip.format);
        if (format == clip.format) {
            sink->start(clip.pcm, clip.format, volume, std::move(started));
            return;
        }
        // The same sound again (the very samples, which the kept copy keeps from being freed) for
        // the same device format: converted once.
        const bool same = source.constData() == clip.pcm.constData() && source.size() == clip.pcm.size()
                          && sourceFormat == clip.format && sinkFormat == format;
        if (!same) {
            std::optional<QByteArray> done = convertPcm(clip.pcm, clip.format, format);
            if (!done) {
                started(false);
                return;
            }
            source = clip.pcm;
            sourceFormat = clip.format;
            sinkFormat = format;
            converted = std::move(*done);
        }
        sink->start(converted, format, volume, std::move(started));
    }
};

AudioSinkOutput::AudioSinkOutput() : m_device(std::make_shared<Device>())
{
    m_thread.setMaxThreadCount(1);
    // The thread waits for the next sound without waking up meanwhile.
    m_thread.setExpiryTimeout(-1);
}

AudioSinkOutput::~AudioSinkOutput()
{
    stop();
}

bool AudioSinkOutput::moduleLoaded()
{
    return s_loaded;
}

void AudioSinkOutput::play(const SoundClip& clip, float volume, Started started)
{
    // The answer comes from the device's threads and is handed to the main thread.
    output::SoundDevice::Started answer = [replyTo = m_replies.replyTo(), started = std::move(started)](bool ok) {
        replyTo([started, ok] {
            if (started)
                started(ok);
        });
    };
    m_thread.start([device = m_device, clip, volume, answer = std::move(answer)]() mutable {
        device->play(clip, volume, std::move(answer));
    });
}

void AudioSinkOutput::stop()
{
    m_thread.start([device = m_device] {
        if (device->sink)
            device->sink->stop();
    });
}

void AudioSinkOutput::setVolume(float volume)
{
    m_thread.start([device = m_device, volume] {
        if (device->sink)
            device->sink->setVolume(volume);
    });
}

} // namespace trelbo
