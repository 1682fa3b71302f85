// The audio output module: the sound server's default output through its client library
// (libpulse, which PulseAudio and PipeWire both serve). Only its entry point is visible.
//
// Everything happens on the client library's own thread (its threaded main loop). A call of the
// program takes the loop's lock only to hand its sound over or to stop it, which the loop's thread
// gives up as soon as it has run a callback of ours, and never waits for the server: a server that
// is slow, hung or gone delays the sound, never the caller. A sound that the server does not take
// within a few seconds is dropped, said once in the log.
//
// One connection to the server serves every sound while it lasts. A connection that failed, that
// the server dropped (it stopped or restarted), or that left a sound unanswered (the server hangs)
// is let go, and the next sound connects afresh: sound comes back by itself once a server answers
// again, and nothing is retried while no sound is asked for. Each sound plays on a stream of its
// own, written from the clip as the server asks; a few seconds after it has played out the stream
// is closed, so that the server may suspend the device, and the next sound opens a new one.
#include "platform/audio/sound_output_module.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <pulse/pulseaudio.h>
#include <cerrno>
#include <optional>
#include <type_traits>
#include <vector>

namespace trelbo::output {

namespace {

Q_LOGGING_CATEGORY(soundLog, "trelbo.sound")

// How long the server may take to answer a sound: its connection and its stream.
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

// The loop's lock, held for a scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// Why a sound was dropped, as the log says it: nothing of the user's in it.
constexpr char noServer[] = "Order sound dropped: no sound server could be reached. Sounds stay silent until one runs.";
constexpr char noAnswer[] =
    "Order sound dropped: the sound server did not answer within 3 seconds. Sounds are dropped until it answers again.";
constexpr char refused[] = "Order sound dropped: the sound server refused its stream.";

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
        {
            const Locked locked(m_loop);
            m_pending.reset();
            clearTimer(m_deadline);
            closeStream();
            dropContext();
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    PcmFormat playable(const PcmFormat& format) const override
    {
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

    void start(const QByteArray& pcm, const PcmFormat& format, float volume, Started started) override
    {
        if (m_loop == nullptr) {
            if (started)
                started(false);
            return;
        }
        const Locked locked(m_loop);
        closeStream();
        m_pending = Pending{pcm, pulseLayout(format), volume};
        m_started = std::move(started);
        proceed();
    }

    void stop() override
    {
        if (m_loop == nullptr)
            return;
        const Locked locked(m_loop);
        m_pending.reset();
        clearTimer(m_deadline);
        closeStream();
    }

    void setVolume(float volume) override
    {
        if (m_loop == nullptr)
            return;
        const Locked locked(m_loop);
        if (m_pending)
            m_pending->volume = volume;
        m_volume = volume;
        if (m_stream != nullptr && pa_stream_get_state(m_stream) == PA_STREAM_READY)
            applyVolume();
    }

private:
    // A sound waiting for the connection to the server.
    struct Pending {
        QByteArray pcm;
        pa_sample_spec layout;
        float volume;
    };

    // Everything below runs with the loop locked, on the loop's thread or inside a call above.

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(m_loop); }

    // `event` set to call `Fire` once, `delay` from now, in place of what it was set to.
    template <void (PulseDevice::*Fire)()>
    void setTimer(pa_time_event*& event, pa_usec_t delay)
    {
        clearTimer(event);
        timeval due{};
        pa_timeval_add(pa_gettimeofday(&due), delay);
        event = api()->time_new(
            api(), &due,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* device) { (static_cast<PulseDevice*>(device)->*Fire)(); },
            this);
    }

    void clearTimer(pa_time_event*& event)
    {
        if (event != nullptr)
            api()->time_free(event);
        event = nullptr;
    }

    // Takes the waiting sound as far as the server allows now: a connection first, then its
    // stream. What the server has yet to answer goes on from its callbacks.
    void proceed()
    {
        if (!m_pending)
            return;
        if (m_context == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
            dropContext();
            if (!connect()) {
                dropContext();
                drop(noServer);
                return;
            }
            if (!m_pending)
                return; // refused at once, and dropped already
        }
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            awaitAnswer();
            return;
        }
        Pending sound = std::move(*m_pending);
        m_pending.reset();
        openStream(sound);
    }

    // The server owes an answer for the sound asked: it has until the deadline, counted from its
    // first unanswered request (a sound that replaces another does not extend it).
    void awaitAnswer()
    {
        if (m_deadline == nullptr)
            setTimer<&PulseDevice::unanswered>(m_deadline, answerTimeout);
    }

    // The server did not answer in time: the sound is dropped, and so is the connection, which a
    // server that resumes would otherwise answer late (a stream nobody writes to, which keeps the
    // device awake). The next sound connects afresh.
    void unanswered()
    {
        clearTimer(m_deadline);
        drop(noAnswer);
        closeStream();
        dropContext();
    }

    // The sound asked is dropped and told so; said in the log once until a sound plays again.
    void drop(const char* why)
    {
        clearTimer(m_deadline);
        m_pending.reset();
        if (!m_started)
            return;
        if (!m_told) {
            qCWarning(soundLog, "%s", why);
            m_told = true;
        }
        tell(false);
    }

    void tell(bool started)
    {
        std::optional<Started> asked = std::exchange(m_started, std::nullopt);
        if (asked && *asked)
            (*asked)(started);
    }

    // A new connection under way; false when it cannot even begin.
    bool connect()
    {
        pa_proplist* properties = pa_proplist_new();
        // The executable's name as it was started (set before main() and never changed: safe on
        // any thread, where applicationFilePath() keeps a cache of the main thread's).
        const char* const name = program_invocation_short_name;
        const QByteArray id = QCoreApplication::applicationName().toUtf8();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name != nullptr && *name != 0 ? name : "Trelbo");
        if (!id.isEmpty())
            pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, id.constData());
        m_context = pa_context_new_with_proplist(api(), nullptr, properties);
        pa_proplist_free(properties);
        if (m_context == nullptr)
            return false;
        pa_context_set_state_callback(
            m_context, [](pa_context*, void* device) { static_cast<PulseDevice*>(device)->contextChanged(); }, this);
        // No server is started for us: a session without one plays nothing until one runs.
        return pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    void contextChanged()
    {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            proceed();
        else if (!PA_CONTEXT_IS_GOOD(state))
            drop(noServer); // let go by the next sound
    }

    // Lets the connection go, with every stream of it.
    void dropContext()
    {
        for (pa_stream* stream : std::exchange(m_unwanted, {})) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
        }
        if (m_context == nullptr)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    void openStream(const Pending& sound)
    {
        if (pa_sample_spec_valid(&sound.layout) == 0) {
            tell(false);
            return;
        }
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        m_stream = pa_stream_new_with_proplist(m_context, "Order sound", &sound.layout, nullptr, properties);
        pa_proplist_free(properties);
        if (m_stream == nullptr) {
            drop(refused);
            return;
        }
        m_pcm = sound.pcm;
        m_written = 0;
        m_channels = sound.layout.channels;
        m_volume = m_streamVolume = sound.volume;
        pa_stream_set_state_callback(
            m_stream, [](pa_stream* stream, void* device) { static_cast<PulseDevice*>(device)->streamChanged(stream); }, this);
        pa_stream_set_write_callback(
            m_stream, [](pa_stream* stream, size_t bytes, void* device) { static_cast<PulseDevice*>(device)->write(stream, bytes); },
            this);
        // The server's own buffering; the sound is written as the server asks.
        const pa_cvolume levels = cvolume(m_channels, m_volume);
        if (pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, &levels, nullptr) < 0) {
            closeStream();
            drop(refused);
            return;
        }
        awaitAnswer();
    }

    void streamChanged(pa_stream* stream)
    {
        if (stream != m_stream)
            return;
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            clearTimer(m_deadline);
            m_told = false;
            if (m_volume != m_streamVolume)
                applyVolume();
            tell(true);
        } else if (!PA_STREAM_IS_GOOD(state)) {
            drop(refused);
        }
    }

    void applyVolume()
    {
        const pa_cvolume levels = cvolume(m_channels, m_volume);
        if (pa_operation* change =
                pa_context_set_sink_input_volume(m_context, pa_stream_get_index(m_stream), &levels, nullptr, nullptr))
            pa_operation_unref(change);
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
        if (stream == m_stream)
            setTimer<&PulseDevice::closeStream>(m_idle, idleClose);
    }

    // Closes the sound's stream; a sound whose stream was still opening is dropped untold. A
    // stream the server has not yet opened cannot be closed: it is let go once the server has
    // answered, so that no stream of ours is left open without a sound.
    void closeStream()
    {
        clearTimer(m_idle);
        m_started.reset();
        if (m_stream == nullptr)
            return;
        pa_stream* stream = std::exchange(m_stream, nullptr);
        m_pcm.clear();
        m_written = 0;
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
            m_unwanted.push_back(stream);
            pa_stream_set_state_callback(
                stream, [](pa_stream* opened, void* device) { static_cast<PulseDevice*>(device)->letGo(opened); }, this);
            return;
        }
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }

    // A stream closed while the server was opening it has an answer: closed now.
    void letGo(pa_stream* stream)
    {
        if (pa_stream_get_state(stream) == PA_STREAM_CREATING)
            return;
        std::erase(m_unwanted, stream);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }

    pa_threaded_mainloop* m_loop;
    pa_context* m_context = nullptr;
    std::optional<Pending> m_pending;     // the sound waiting for the connection
    std::optional<Started> m_started;     // told when the sound asked starts or is dropped
    pa_time_event* m_deadline = nullptr;  // while the server owes the sound asked an answer
    bool m_told = false;                  // a dropped sound said in the log, none played since
    pa_stream* m_stream = nullptr;
    std::vector<pa_stream*> m_unwanted;   // closed while the server was opening them
    pa_time_event* m_idle = nullptr;
    QByteArray m_pcm;        // the sound playing
    qsizetype m_written = 0; // how much of it the server has
    int m_channels = 0;
    float m_volume = 1;       // the volume asked
    float m_streamVolume = 1; // the volume the stream was opened with
};

} // namespace

} // namespace trelbo::output

extern "C" Q_DECL_EXPORT trelbo::output::SoundDevice* trelboMakeSoundDevice()
{
    return new trelbo::output::PulseDevice;
}

static_assert(std::is_same_v<decltype(&trelboMakeSoundDevice), trelbo::output::MakeEntry>);
