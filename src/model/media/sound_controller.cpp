/*
 * Takes a request for the order sound through three stages: play() resolves the candidates on the
 * main thread, load() reads and decodes them on the loading thread, and loaded() hands the clip to
 * the output, whose reply reaches answered(). m_request ties the stages together: stop() raises
 * it, and a reply carrying an older number is dropped. m_asked records whether an alert or a
 * preview is pending and is cleared once the outcome is known. Imports run separately as a
 * coroutine over a pool thread, and m_importing keeps them from overlapping with each other or
 * with a removal.
 */
#include "model/media/sound_controller.h"

#include "model/texts.h"
#include "platform/async.h"
#include "platform/audio/audio_decoder.h"
#include "platform/audio/audio_sink_output.h"
#include "platform/file_io.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace trelbo {

// The one loaded clip, kept while its file keeps its size and modification time.
struct SoundController::Cached {
    QString path;
    // Compared with the file's present stamp on each load, so a file replaced under the same path
    // is decoded again.
    FileStamp stamp;
    SoundClip clip;
};

SoundController::SoundController(Preferences& preferences, SoundFiles files, bool allowsPlayback,
                                 std::unique_ptr<SoundOutput> output, Scheduler& scheduler, QObject* parent)
    : QObject(parent),
      m_preferences(preferences),
      m_files(std::move(files)),
      m_allowsPlayback(allowsPlayback),
      m_output(output ? std::move(output) : std::make_unique<AudioSinkOutput>()),
      m_scheduler(scheduler)
{
    // A new choice silences the old sound and makes its clip and any sentence about it obsolete.
    // Code that changes the choice and wants to leave a message must therefore set the message
    // afterwards, as finishImport() does.
    connect(&m_preferences, &Preferences::orderSoundChanged, this, [this] {
        stop();
        m_cached.reset();
        setMessage(std::nullopt);
    }, Qt::DirectConnection);
    connect(&m_preferences, &Preferences::playOrderSoundChanged, this, [this](bool on) {
        if (!on)
            stop();
    }, Qt::DirectConnection);
    // Sees each requested volume before the preferences clamp it, so it clamps again.
    connect(&m_preferences, &Preferences::soundVolumeChanged, this, [this](double volume) {
        // NaN and both infinities count as full volume, because this test comes before the one for
        // zero. A volume of 0 or less stops the sound instead of playing it silently.
        if (!std::isfinite(volume) || volume >= 1)
            m_output->setVolume(1);
        else if (volume <= 0)
            stop();
        else
            m_output->setVolume(float(volume));
    }, Qt::DirectConnection);
}

SoundController::~SoundController() = default;

void SoundController::playAlert()
{
    play(false);
}

void SoundController::preview()
{
    play(true);
}

void SoundController::play(bool preview)
{
    // Written as !(volume > 0) so that a NaN volume also counts as silent. A refused request still
    // stops whatever was playing.
    if (!m_allowsPlayback || !m_preferences.playOrderSound() || !(m_preferences.soundVolume() > 0)) {
        stop();
        return;
    }
    stop();
    // Taken after stop() has raised the counter, so this number belongs to the new sound and every
    // earlier reply is stale.
    const quint64 request = m_request;
    m_asked = preview ? Asked::preview : Asked::alert;
    const OrderSound sound = m_preferences.orderSound();
    const QString imported = m_preferences.importedSoundFilename();
    const QStringList candidates = m_files.candidates(sound, imported);
    // Reading and decoding (the decoder's module loaded for it) take a while for the first sound
    // and every changed file: never on this thread. The reply comes back here, while the
    // controller lasts.
    m_loading.start([this, replyTo = m_replies.replyTo(), request, sound, imported, candidates, cached = m_cached] {
        // load() is static and sees only the captured copies, so the loading thread never touches
        // members that the main thread may be changing.
        Loaded result = load(candidates, cached);
        replyTo([this, request, sound, imported, result = std::move(result)] { loaded(request, sound, imported, result); });
    });
}

SoundController::Loaded SoundController::load(const QStringList& candidates, const std::shared_ptr<const Cached>& cached)
{
    // The candidates share one load of the decoder, which goes again once they are tried: the
    // decoded samples stay in the cache, FFmpeg does not.
    const CodecHold decoder;
    for (qsizetype position = 0; position < candidates.size(); ++position) {
        const QString& path = candidates[position];
        const std::optional<FileStamp> stamp = fileStamp(path);
        // A candidate without a stamp or one that fails to decode is skipped silently; only when
        // all of them fail does loaded() report a problem.
        if (!stamp)
            continue;
        // An unchanged file returns the same shared clip without decoding, along with its position
        // in this list, which loaded() needs to recognise a fallback.
        if (cached && cached->path == path && cached->stamp == *stamp)
            return {position, cached};
        SoundClip::Result read = SoundClip::read(path);
        if (SoundClip* clip = std::get_if<SoundClip>(&read))
            return {position, std::make_shared<const Cached>(Cached{path, *stamp, std::move(*clip)})};
    }
    return {};
}

void SoundController::loaded(quint64 request, OrderSound sound, const QString& imported, const Loaded& loaded)
{
    // A stale result is dropped before it can replace the cache, the message or m_asked, which by
    // now belong to a later request.
    if (request != m_request)
        return;
    if (!loaded.clip) {
        m_asked = Asked::nothing;
        setMessage(texts::soundNoneAvailable.toString());
        return;
    }
    m_cached = loaded.clip;
    // Automatic falling through to the register sound is normal; any other fallback is told.
    const bool fellBack = sound == OrderSound::custom ? m_files.importedURL(imported) != loaded.clip->path
                                                      : loaded.position > 0 && sound != OrderSound::automatic;
    setMessage(fellBack ? std::optional<QString>(description(SoundFileError::unavailable)) : std::nullopt);
    if (request != m_request)
        return; // the sentence's listeners asked for something else
    const double duration = loaded.clip->clip.duration;
    m_output->play(loaded.clip->clip, float(m_preferences.soundVolume()),
                   [this, request, duration](bool started) { answered(request, duration, started); });
}

void SoundController::answered(quint64 request, double duration, bool started)
{
    // The second test ignores a repeated answer to a request that has already been settled.
    if (request != m_request || m_asked == Asked::nothing)
        return;
    // Read before m_asked is cleared on the next line.
    const bool preview = m_asked == Asked::preview;
    m_asked = Asked::nothing;
    if (!started) {
        setMessage(texts::soundCouldNotPlay.toString());
        return;
    }
    setPreviewing(preview);
    if (preview) {
        // Rounded up so that the preview flag does not drop before the clip ends: 1.2345 s gives
        // 1235 ms.
        const auto length = std::chrono::milliseconds(qint64(std::ceil(duration * 1000)));
        m_previewEnd = m_scheduler.singleShot(length, this, [this] { setPreviewing(false); });
    }
}

void SoundController::stop()
{
    // Raising the number first makes replies still on their way stale before the signals below run
    // any listener.
    ++m_request;
    m_asked = Asked::nothing;
    m_previewEnd.cancel();
    m_previewEnd = {};
    setPreviewing(false);
    m_output->stop();
}

void SoundController::stopPreview()
{
    if (m_previewing || m_asked == Asked::preview)
        stop();
}

QCoro::Task<> SoundController::importFile(QString path)
{
    // The flag is set before the first suspension, so a second call made while the copy runs
    // returns here.
    if (m_importing)
        co_return;
    setImporting(true);
    setMessage(std::nullopt);

    // The file work runs on a copy of the folders; nothing of the controller leaves this thread.
    QFuture<SoundFiles::ImportResult> work = QtConcurrent::run([files = m_files, path] { return files.importFile(path); });
    // The controller may be destroyed while the coroutine is suspended, so no member is touched
    // after the wait until this pointer has been checked.
    const QPointer<SoundController> self(this);
    auto done = settled(work);
    co_await done;
    if (!self)
        co_return;
    finishImport(work.result());
}

void SoundController::finishImport(const SoundFiles::ImportResult& result)
{
    if (const auto* imported = std::get_if<ImportedSound>(&result)) {
        // Remembered before the preference is overwritten; the old copy is deleted only once the
        // preferences name the new one.
        const QString previous = m_preferences.importedSoundFilename();
        stop();
        m_preferences.setImportedSoundFilename(imported->filename);
        m_preferences.setImportedSoundLabel(imported->label);
        m_preferences.setOrderSound(OrderSound::custom);
        // Comes after setOrderSound(), whose change handler clears the message. An empty previous
        // name counts as nothing to delete.
        if (m_files.remove(previous) != 0)
            setMessage(texts::soundPreviousNotRemoved.toString());
    } else if (const auto* error = std::get_if<SoundFileError>(&result)) {
        setMessage(description(*error));
    } else {
        setMessage(description(SoundFileError::invalid));
    }
    // Last, so that listeners to the changes above still find an import running and cannot start
    // another or remove the sound halfway.
    setImporting(false);
}

void SoundController::removeCustom()
{
    if (m_importing)
        return;
    // Deletes before forgetting: if the deletion fails, the preferences still name the file and
    // the removal can be tried again.
    if (m_files.remove(m_preferences.importedSoundFilename()) != 0) {
        setMessage(texts::soundRemoveFailed.toString());
        return;
    }
    stop();
    m_preferences.setImportedSoundFilename(QString());
    m_preferences.setImportedSoundLabel(QString());
    if (m_preferences.orderSound() == OrderSound::custom)
        m_preferences.setOrderSound(OrderSound::register_);
    setMessage(std::nullopt);
}

void SoundController::setMessage(const std::optional<QString>& message)
{
    // Stored before the signals, so that a listener calling message() gets the new value.
    m_message = message;
    Q_EMIT messageChanged(m_message);
    Q_EMIT changed();
}

void SoundController::setImporting(bool importing)
{
    m_importing = importing;
    Q_EMIT importingChanged(m_importing);
    Q_EMIT changed();
}

void SoundController::setPreviewing(bool previewing)
{
    m_previewing = previewing;
    Q_EMIT previewingChanged(m_previewing);
    Q_EMIT changed();
}

} // namespace trelbo
