#pragma once

#include "account_harness.h"
#include "model/media/sound_controller.h"
#include "model/preferences.h"
#include "store/store.h"
#include "support/audio_fixtures.h"
#include "support/fake_sound_output.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

// The program's store on the harness's real account and manual time: real preferences in a
// temporary folder, and a sound controller whose output is recorded in `log`.
namespace trelbo::accounttest {

struct HarnessStore {
    explicit HarnessStore(Harness& h)
        : preferences(preferencesDefaults, ReleaseFeatures::v1()),
          sounds(preferences, SoundFiles{dir.filePath(QStringLiteral("Sounds")), {}, resources()}, true,
                 std::make_unique<FakeSoundOutput>(log), h.scheduler()),
          store(&preferences, false, h.account.get(), &sounds, h.scheduler())
    {
    }

    QTemporaryDir dir;
    UserDefaults preferencesDefaults{dir.path(), QStringLiteral("dev.test.preferences")};
    std::shared_ptr<FakeSoundOutput::Log> log = std::make_shared<FakeSoundOutput::Log>();
    Preferences preferences;
    SoundController sounds;
    Store store;

private:
    // The built-in register sound, written before the controller is made.
    QString resources()
    {
        const QString folder = dir.filePath(QStringLiteral("resources"));
        QDir().mkpath(folder);
        fixtures::writeFile(folder + QStringLiteral("/register.wav"), fixtures::wavSeconds(1));
        return folder;
    }
};

} // namespace trelbo::accounttest
