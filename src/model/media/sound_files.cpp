/*
 * Turns a sound choice into an ordered list of paths and manages the copies of imported sounds.
 * importedURL() is the gate for every imported name: lookup, import and deletion all build their
 * path through it, so a stored name cannot lead outside the imported-sounds folder. An import
 * decodes the chosen file first and writes only after that succeeds. The functions keep no state
 * beyond the folder paths.
 */
#include "model/media/sound_files.h"

#include "build_settings.h"
#include "model/product_identity.h"
#include "platform/file_io.h"
#include "platform/uuid_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextBoundaryFinder>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

constexpr int labelLength = 120;

bool isAudioExtension(QStringView extension)
{
    const QString lower = extension.toString().toLower();
    return std::find(SoundFiles::extensions.begin(), SoundFiles::extensions.end(), lower)
           != SoundFiles::extensions.end();
}

QString builtIn(const QString& resources, QStringView name)
{
    return resources + u'/' + name.toString();
}

} // namespace

SoundFiles SoundFiles::local()
{
    const QString support = ProductIdentity::supportDirectory();
    return SoundFiles{
        support + u"/Sounds"_s,
        {support, ProductIdentity::legacySupportDirectory()},
        QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../share/"_s + executableName.toString()
                        + u"/Sounds"_s),
    };
}

std::optional<QString> SoundFiles::importedURL(QStringView name) const
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The checks run in this order because the slices after them need a valid dot. Names with a
    // slash, another extension or a stem that is no UUID give no path, and so does an empty name.
    if (dot < 0 || name.contains(u'/') || !isAudioExtension(name.sliced(dot + 1)) || !isUuidText(name.first(dot)))
        return std::nullopt;
    return directory + u'/' + name.toString();
}

QStringList SoundFiles::candidates(OrderSound sound, QStringView imported) const
{
    QStringList paths;
    switch (sound) {
    case OrderSound::register_:
        break;
    case OrderSound::chime:
        paths.append(builtIn(resources, u"chime.wav"));
        break;
    case OrderSound::pop:
        paths.append(builtIn(resources, u"pop.wav"));
        break;
    case OrderSound::custom:
        // With an unusable name nothing is added, leaving the register sound as the only
        // candidate.
        if (const std::optional<QString> path = importedURL(imported))
            paths.append(*path);
        break;
    case OrderSound::automatic:
        // Folder first, then extension: with two folders and six extensions this gives 12 paths,
        // and the register sound follows as the 13th.
        for (const QString& folder : legacyDirectories) {
            for (QStringView extension : extensions)
                paths.append(folder + u"/tillbop."_s + extension.toString());
        }
        break;
    }
    paths.append(builtIn(resources, u"register.wav"));
    return paths;
}

SoundFiles::ImportResult SoundFiles::importFile(const QString& path) const
{
    const QString chosenName = path.section(u'/', -1);
    const qsizetype dot = chosenName.lastIndexOf(u'.');
    // Refuses by name before anything is read from the disk.
    if (dot < 0 || !isAudioExtension(QStringView(chosenName).sliced(dot + 1)))
        return SoundFileError::invalid;
    const QString extension = chosenName.sliced(dot + 1).toLower();

    SoundClip::Result read = SoundClip::read(path);
    if (auto* error = std::get_if<SoundFileError>(&read))
        return *error;
    if (auto* error = std::get_if<SystemError>(&read))
        return *error;
    const SoundClip& clip = std::get<SoundClip>(read);

    const QString filename = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + extension;
    // Passing the fresh name through the same rule ensures that later lookups and deletions will
    // accept it.
    const std::optional<QString> destination = importedURL(filename);
    if (!destination)
        return SoundFileError::invalid;
    // The copy is the bytes that were checked, not a second read of the chosen file. A failed
    // atomic write leaves no file behind, so there is nothing to clean up.
    if (makeFolders(directory) != 0 || writeAtomically(*destination, clip.data) != 0)
        return SoundFileError::storage;
    return ImportedSound{filename, firstGraphemes(chosenName, labelLength)};
}

int SoundFiles::remove(QStringView name) const
{
    const std::optional<QString> path = importedURL(name);
    // A refused name returns 0, like a successful deletion, so callers may pass an empty name when
    // nothing was imported.
    return path ? removeFile(*path) : 0;
}

QString SoundFiles::firstGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        // The finder returns -1 past the end, so a text of 3 characters with a count of 120 comes
        // back whole. Cutting at boundaries keeps a letter and its combining accent together.
        if (next < 0)
            break;
        end = next;
    }
    return text.first(end);
}

} // namespace trelbo
