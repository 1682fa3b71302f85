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
    if (!m_allowsPlayback || !m_preferences.playOrderSound() || !(m_preferences.soundVolume() > 0)) {
        stop();
        return;
    }
    stop();
    // A sound decoded and converted for the device here shares one load of the decoder, which
    // goes again once it has played: the decoded samples stay in the cache, FFmpeg does not.
    const CodecHold decoder;

    const OrderSound sound = m_preferences.orderSound();
    const QString& imported = m_preferences.importedSoundFilename();
    const QStringList candidates = m_files.candidates(sound, imported);
    for (qsizetype position = 0; position < candidates.size(); ++position) {
        const std::optional<SoundClip> clip = load(candidates[position]);
        if (!clip)
            continue;
        // Automatic falling through to the register sound is normal; any other fallback is told.
        const bool fellBack = sound == OrderSound::custom
                                  ? m_files.importedURL(imported) != candidates[position]
                                  : position > 0 && sound != OrderSound::automatic;
        setMessage(fellBack ? std::optional<QString>(description(SoundFileError::unavailable)) : std::nullopt);
        if (!m_output->play(*clip, float(m_preferences.soundVolume()))) {
            setMessage(texts::soundCouldNotPlay.toString());
            return;
        }
        setPreviewing(preview);
        if (preview) {
            const auto length = std::chrono::milliseconds(qint64(std::ceil(clip->duration * 1000)));
            m_previewEnd = m_scheduler.singleShot(length, this, [this] { setPreviewing(false); });
        }
        return;
    }
    setMessage(texts::soundNoneAvailable.toString());
}

std::optional<SoundClip> SoundController::load(const QString& path)
{
    const std::optional<FileStamp> stamp = fileStamp(path);
    if (!stamp)
        return std::nullopt;
    if (m_cached && m_cached->path == path && m_cached->stamp == *stamp)
        return m_cached->clip;
    SoundClip::Result read = SoundClip::read(path);
    SoundClip* clip = std::get_if<SoundClip>(&read);
    if (!clip)
        return std::nullopt;
    m_cached = std::make_unique<Cached>(Cached{path, *stamp, std::move(*clip)});
    return m_cached->clip;
}

void SoundController::stop()
{
    m_previewEnd.cancel();
    m_previewEnd = {};
    setPreviewing(false);
    m_output->stop();
}

void SoundController::stopPreview()
{
    if (m_previewing)
        stop();
}

QCoro::Task<> SoundController::importFile(QString path)
{
    if (m_importing)
        co_return;
    setImporting(true);
    setMessage(std::nullopt);

    // The file work runs on a copy of the folders; nothing of the controller leaves this thread.
    QFuture<SoundFiles::ImportResult> work = QtConcurrent::run([files = m_files, path] { return files.importFile(path); });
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
        const QString previous = m_preferences.importedSoundFilename();
        stop();
        m_preferences.setImportedSoundFilename(imported->filename);
        m_preferences.setImportedSoundLabel(imported->label);
        m_preferences.setOrderSound(OrderSound::custom);
        if (m_files.remove(previous) != 0)
            setMessage(texts::soundPreviousNotRemoved.toString());
    } else if (const auto* error = std::get_if<SoundFileError>(&result)) {
        setMessage(description(*error));
    } else {
        setMessage(description(SoundFileError::invalid));
    }
    setImporting(false);
}

void SoundController::removeCustom()
{
    if (m_importing)
        return;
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
