#pragma once

#include "model/media/sound_files.h"
#include "model/preferences.h"
#include "platform/audio/main_thread_replies.h"
#include "platform/audio/sound_output.h"
#include "platform/audio/sound_work_thread.h"
#include "platform/scheduler.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace trelbo {

// Plays the order sound of each alert and the settings' preview, imports and removes the custom
// sound, and publishes the latest sentence about a sound problem with its importing and
// previewing flags. Setters announce every assignment: their own signal, then changed(). The
// preferences must outlive the controller. Main thread only; the file work runs elsewhere (a
// sound's reading and decoding on a thread of the controller's own, below the island's priority,
// an import's copy in Qt's pool) and hands its result back as a value, and the output says on a
// later turn whether a sound started: a sound asked for plays a few turns of the event loop later,
// and its sentence comes with it.
class SoundController final : public QObject {
    Q_OBJECT
public:
    // Without an output, sounds go to the default audio device (opened on the first sound).
    // A controller that does not allow playback never plays anything.
    explicit SoundController(Preferences& preferences, SoundFiles files = SoundFiles::local(),
                             bool allowsPlayback = true, std::unique_ptr<SoundOutput> output = nullptr,
                             Scheduler& scheduler = QtScheduler::instance(), QObject* parent = nullptr);
    ~SoundController() override;

    // The preferences it plays from: the store's.
    Preferences& preferences() const { return m_preferences; }
    bool allowsPlayback() const { return m_allowsPlayback; }
    const SoundFiles& files() const { return m_files; }
    const std::optional<QString>& message() const { return m_message; }
    bool importing() const { return m_importing; }
    bool previewing() const { return m_previewing; }
    // Whether the sound asked last is still on its way to the output: its file being read and
    // decoded, or the output yet to say whether it started.
    bool asking() const { return m_asked != Asked::nothing; }

    // The chosen sound for an order alert.
    void playAlert();
    // The chosen sound for the settings; previewing is true from its start for the clip's
    // duration.
    void preview();
    // Silences any sound, drops the one on its way and ends a preview.
    void stop();
    // stop(), but only while a preview plays or is on its way: an order sound is never cut off.
    void stopPreview();

    // Checks and copies the chosen file, then makes it the custom sound and deletes the previous
    // copy. Does nothing while another import runs.
    QCoro::Task<> importFile(QString path);
    // Deletes the imported copy and forgets it; a custom choice falls back to the register sound.
    // Does nothing while an import runs.
    void removeCustom();

Q_SIGNALS:
    void messageChanged(const std::optional<QString>& message);
    void importingChanged(bool importing);
    void previewingChanged(bool previewing);
    void changed();

private:
    struct Cached;
    // The first candidate that loaded: its position among them and its clip; no clip when none
    // did.
    struct Loaded {
        qsizetype position = -1;
        std::shared_ptr<const Cached> clip;
    };
    enum class Asked { nothing, alert, preview };

    void play(bool preview);
    static Loaded load(const QStringList& candidates, const std::shared_ptr<const Cached>& cached);
    void loaded(quint64 request, OrderSound sound, const QString& imported, const Loaded& loaded);
    void answered(quint64 request, double duration, bool started);
    void finishImport(const SoundFiles::ImportResult& result);
    void setMessage(const std::optional<QString>& message);
    void setImporting(bool importing);
    void setPreviewing(bool previewing);

    Preferences& m_preferences;
    SoundFiles m_files;
    bool m_allowsPlayback;
    std::unique_ptr<SoundOutput> m_output;
    Scheduler& m_scheduler;
    std::optional<QString> m_message;
    bool m_importing = false;
    bool m_previewing = false;
    ScheduledCall m_previewEnd;
    // The one loaded clip; shared with the loading thread, never changed.
    std::shared_ptr<const Cached> m_cached;
    // The sound asked last, numbered: stop() and every new sound make the answers about earlier
    // ones stale.
    quint64 m_request = 0;
    Asked m_asked = Asked::nothing;
    MainThreadReplies m_replies;
    // One thread for reading and decoding sounds, one at a time, below the island's priority.
    // Declared last, so that its destructor waits for its work before the rest goes.
    SoundWorkThread m_loading;
};

} // namespace trelbo
