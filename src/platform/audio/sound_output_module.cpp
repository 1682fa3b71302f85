// The audio output module: the sound server's default output through its client library
// (libpulse, which PulseAudio and PipeWire both serve). Only its entry point is visible.
//
// One connection to the server serves every sound while it lasts. A connection that failed, or
// that the server dropped (it stopped or restarted), is let go, and the next sound connects
// afresh: sound comes back by itself once a server runs again, and nothing is retried while no
// sound is asked for. Each sound plays on a stream of its own, written from the clip as the server
// asks; a few seconds after it has played out the stream is closed, so that the server may suspend
// the device, and the next sound opens a new one.

#include "platform/audio/sound_output_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <pulse/pulseaudio.h>
#include <type_traits>

namespace trelbo::output {

namespace {

// How long the server may take to answer a connection or a new stream.
constexpr pa_usec_t answerTimeout = 3 * PA_USEC_PER_SEC;
// How long a stream stays open once its sound has played out.
constexpr pa_usec_t idleClose = 3 * PA_USEC_PER_SEC;

pa_sample_format_t sampleFormat(PcmFormat::SampleFormat sample)
{
    switch (sample) {
    case PcmFormat::UInt8: return PA_SAMPLE_U8;
    case PcmFormat::Int16: return PA_SAMPLE_S16NE;
    case PcmFormat::Int32: return PA_SAMPLE_S32NE;
    case PcmFormat::Float: return PA_SAMPLE_FLOAT32NE;
    case PcmFormat::Unknown: break;
    }
    return PA_SAMPLE_INVALID;
}

pa_sample_spec pulseLayout(const PcmFormat& format)
{
    pa_sample_spec layout{};
    layout.format = sampleFormat(format.sampleFormat());
    layout.rate = quint32(std::max(format.sampleRate(), 0));
    layout.channels = quint8(std::clamp(format.channelCount(), 0, 255));
    return layout;
}

pa_cvolume cvolume(int channels, float volume)
{
    pa_cvolume levels;
    pa_cvolume_set(&levels, unsigned(channels), pa_sw_volume_from_linear(double(std::clamp(volume, 0.0f, 1.0f))));
    return levels;
}

class PulseDevice final : public SoundDevice {
public:
    PulseDevice() : m_loop(pa_threaded_mainloop_new())
    {
        if (m_loop != nullptr && pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
        }
    }

    ~PulseDevice() override
    {
        if (m_loop == nullptr)
            return;
        pa_threaded_mainloop_lock(m_loop);
        closeStream();
        dropContext();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    std::optional<PcmFormat> open(const PcmFormat& format) override
    {
        if (m_loop == nullptr)
            return std::nullopt;
        pa_threaded_mainloop_lock(m_loop);
        const bool ready = connect();
        pa_threaded_mainloop_unlock(m_loop);
        if (!ready)
            return std::nullopt;
        const pa_sample_spec layout = pulseLayout(format);
        if (pa_sample_spec_valid(&layout) != 0)
            return format;
        // Anything else as 16-bit samples at a rate the server takes.
        PcmFormat fallback;
        fallback.setSampleFormat(PcmFormat::Int16);
        fallback.setChannelCount(std::clamp(format.channelCount(), 1, 2));
        fallback.setSampleRate(layout.rate > 0 && layout.rate <= PA_RATE_MAX ? int(layout.rate) : 48'000);
        return fallback;
    }

    bool start(const QByteArray& pcm, const PcmFormat& format, float volume) override
    {
        if (m_loop == nullptr)
            return false;
        pa_threaded_mainloop_lock(m_loop);
        const bool started = play(pcm, format, volume);
        pa_threaded_mainloop_unlock(m_loop);
        return started;
    }

    void stop() override
    {
        if (m_loop == nullptr)
            return;
        pa_threaded_mainloop_lock(m_loop);
        closeStream();
        pa_threaded_mainloop_unlock(m_loop);
    }

    void setVolume(float volume) override
    {
        if (m_loop == nullptr)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream != nullptr && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
            const pa_cvolume levels = cvolume(m_channels, volume);
            if (pa_operation* change =
                    pa_context_set_sink_input_volume(m_context, pa_stream_get_index(m_stream), &levels, nullptr, nullptr))
                pa_operation_unref(change);
        }
        pa_threaded_mainloop_unlock(m_loop);
    }

private:
    // Everything below runs with the loop locked.

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(m_loop); }

    // Waits on the loop until `done` holds or the server's time to answer runs out; false then.
    template <typename Done>
    bool waitFor(Done done)
    {
        struct Deadline {
            bool passed = false;
            pa_threaded_mainloop* loop = nullptr;
        } deadline{false, m_loop};
        timeval due{};
        pa_timeval_add(pa_gettimeofday(&due), answerTimeout);
        pa_time_event* timer = api()->time_new(
            api(), &due,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* waiting = static_cast<Deadline*>(data);
                waiting->passed = true;
                pa_threaded_mainloop_signal(waiting->loop, 0);
            },
            &deadline);
        while (!done() && !deadline.passed)
            pa_threaded_mainloop_wait(m_loop);
        api()->time_free(timer);
        return done();
    }

    // A ready connection to the server, made anew when there is none or the last one ended.
    bool connect()
    {
        if (m_context != nullptr && pa_context_get_state(m_context) == PA_CONTEXT_READY)
            return true;
        closeStream();
        dropContext();
        pa_proplist* properties = pa_proplist_new();
        const QByteArray name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
        const QByteArray id = QCoreApplication::applicationName().toUtf8();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name.isEmpty() ? "Trelbo" : name.constData());
        if (!id.isEmpty())
            pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, id.constData());
        m_context = pa_context_new_with_proplist(api(), nullptr, properties);
        pa_proplist_free(properties);
        if (m_context == nullptr)
            return false;
        pa_context_set_state_callback(
            m_context, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            m_loop);
        // No server is started for us: a session without one plays nothing until one runs.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        const bool settled = waitFor([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!settled || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            dropContext();
            return false;
        }
        return true;
    }

    void dropContext()
    {
        if (m_context == nullptr)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    bool play(const QByteArray& pcm, const PcmFormat& format, float volume)
    {
        closeStream();
        if (!connect())
            return false;
        const pa_sample_spec layout = pulseLayout(format);
        if (pa_sample_spec_valid(&layout) == 0)
            return false;
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        m_stream = pa_stream_new_with_proplist(m_context, "Order sound", &layout, nullptr, properties);
        pa_proplist_free(properties);
        if (m_stream == nullptr)
            return false;
        m_pcm = pcm;
        m_written = 0;
        m_channels = layout.channels;
        pa_stream_set_state_callback(
            m_stream, [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            m_loop);
        pa_stream_set_write_callback(
            m_stream, [](pa_stream* stream, size_t bytes, void* device) { static_cast<PulseDevice*>(device)->write(stream, bytes); },
            this);
        // The server's own buffering; the sound is written as the server asks.
        const pa_cvolume levels = cvolume(layout.channels, volume);
        if (pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, &levels, nullptr) < 0) {
            closeStream();
            return false;
        }
        const bool settled = waitFor([this] {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            closeStream();
            return false;
        }
        return true;
    }

    // The server asks for `bytes` more: the next part of the sound, and once all of it is out,
    // the wait for it to play out.
    void write(pa_stream* stream, size_t bytes)
    {
        if (stream != m_stream || m_written >= m_pcm.size())
            return;
        const auto part = qsizetype(std::min<size_t>(bytes, size_t(m_pcm.size() - m_written)));
        if (pa_stream_write(stream, m_pcm.constData() + m_written, size_t(part), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        // Playback starts with the first part, without waiting to fill the server's buffer: a
        // sound shorter than that buffer would otherwise wait for its end.
        if (m_written == 0) {
            if (pa_operation* start = pa_stream_trigger(stream, nullptr, nullptr))
                pa_operation_unref(start);
        }
        m_written += part;
        if (m_written < m_pcm.size())
            return;
        if (pa_operation* drain = pa_stream_drain(
                stream,
                [](pa_stream* drained, int success, void* device) {
                    if (success != 0)
                        static_cast<PulseDevice*>(device)->playedOut(drained);
                },
                this))
            pa_operation_unref(drain);
    }

    // The sound has played out: the stream closes a little later, unless another sound took its
    // place first.
    void playedOut(pa_stream* stream)
    {
        if (stream != m_stream)
            return;
        freeIdleTimer();
        timeval due{};
        pa_timeval_add(pa_gettimeofday(&due), idleClose);
        m_idle = api()->time_new(
            api(), &due,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* device) {
                static_cast<PulseDevice*>(device)->closeStream();
            },
            this);
    }

    void freeIdleTimer()
    {
        if (m_idle != nullptr)
            api()->time_free(m_idle);
        m_idle = nullptr;
    }

    void closeStream()
    {
        freeIdleTimer();
        if (m_stream == nullptr)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_pcm.clear();
        m_written = 0;
    }

    pa_threaded_mainloop* m_loop;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_time_event* m_idle = nullptr;
    QByteArray m_pcm;      // the sound playing
    qsizetype m_written = 0; // how much of it the server has
    int m_channels = 0;
};

} // namespace

} // namespace trelbo::output

extern "C" Q_DECL_EXPORT trelbo::output::SoundDevice* trelboMakeSoundDevice()
{
    return new trelbo::output::PulseDevice;
}

static_assert(std::is_same_v<decltype(&trelboMakeSoundDevice), trelbo::output::MakeEntry>);
