#pragma once

#include "model/order_sound.h"
#include "platform/audio/sound_clip.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <variant>

namespace trelbo {

// A sound copied into the imported-sounds folder.
struct ImportedSound {
    QString filename; // "<uuid>.<extension>"
    QString label;    // the chosen file's name, at most 120 characters as people count them

    bool operator==(const ImportedSound&) const = default;
};

// Where order sounds are looked up and imported: a plain value, safe to copy to another thread.
struct SoundFiles {
    QString directory;               // imported sounds
    QStringList legacyDirectories;   // searched for the automatic "tillbop." file, in order
    QString resources;               // the built-in sounds

    // The audio extensions, in lookup order: what an import accepts, what an imported name may
    // end in, and the order in which the automatic file is looked for. Compared in lowercase.
    static constexpr std::array<QStringView, 6> extensions = {u"mp3", u"m4a", u"wav", u"aiff", u"aif", u"caf"};

    // The application's folders: "Sounds" in the support folder; the support folder, then the
    // legacy one; the built-in sounds in <executable's folder>/../share/<executable name>/Sounds.
    static SoundFiles local();

    // The path of an imported file: only for "<uuid>.<audio extension>" without any folder.
    std::optional<QString> importedURL(QStringView name) const;

    // The files to try for a choice, in order, always ending with the register sound. Built
    // without touching the disk.
    QStringList candidates(OrderSound sound, QStringView imported) const;

    using ImportResult = std::variant<ImportedSound, SoundFileError, SystemError>;

    // Checks the chosen file and copies the checked bytes into `directory` under a fresh name
    // (folder 0700, file 0600 from creation, written atomically). The chosen file is never
    // changed. On failure nothing is left behind.
    ImportResult importFile(const QString& path) const;

    // Deletes an imported file; a name that breaks the imported-name rule, or a missing file, is
    // no error. Returns the errno of a failed deletion, else 0.
    int remove(QStringView name) const;

    // The first `count` user-perceived characters of `text`.
    static QString firstGraphemes(const QString& text, int count);
};

} // namespace trelbo
