/*
 * Registers the bundled and extra font files, then hands out font specs by family, weight and
 * size. registerFonts walks the folders and stores the probe's answer in one flag, which inter()
 * reads at each call to choose between Inter and the system font's family. Registration therefore
 * has to run before specs are built: one made earlier keeps the fallback family. mono() does not
 * depend on the flag.
 */
#include "visual/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <array>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// Indexed by the value of InterWeight, so the order must match the enumerators: semibold is 2 and
// gives "Inter-SemiBold".
constexpr std::array<QStringView, 4> faceNames{u"Inter-Regular", u"Inter-Medium", u"Inter-SemiBold", u"Inter-Bold"};

bool s_interAvailable = false;

// The concrete family Qt resolves a system font to (not an alias such as "Sans Serif"), so
// that every weight asks for that family itself instead of leaving the choice to substitution.
QString resolvedFamily(QFontDatabase::SystemFont which)
{
    return QFontInfo(QFontDatabase::systemFont(which)).family();
}

} // namespace

QStringView rawValue(InterWeight weight)
{
    return faceNames[static_cast<std::size_t>(weight)];
}

std::optional<InterWeight> interWeightFromRawValue(QStringView name)
{
    for (std::size_t i = 0; i < faceNames.size(); ++i) {
        if (faceNames[i] == name)
            return static_cast<InterWeight>(i);
    }
    return std::nullopt;
}

QFont::Weight system(InterWeight weight)
{
    switch (weight) {
    case InterWeight::regular:
        return QFont::Normal;
    case InterWeight::medium:
        return QFont::Medium;
    case InterWeight::semibold:
        return QFont::DemiBold;
    case InterWeight::bold:
        return QFont::Bold;
    }
    // Reached only by a value cast from outside the four enumerators.
    return QFont::Normal;
}

void FontKit::registerFonts(const QStringList& extra)
{
    registerFonts(QStringList{u":/Fonts"_s} + extra, &QFontDatabase::addApplicationFont, &interProbe);
}

void FontKit::registerFonts(const QStringList& folders, const Registrar& registrar, const Probe& probe)
{
    for (const QString& folder : folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString suffix = entry.suffix().toLower();
            if (suffix == u"ttf" || suffix == u"otf")
                registrar(entry.filePath());  // −1 (not a font, already there) is no reason to stop
        }
    }
    // Assigned even when no file was registered, so an Inter already installed still counts; a
    // later run can also turn the flag off again.
    s_interAvailable = probe();
}

bool FontKit::interAvailable()
{
    return s_interAvailable;
}

bool FontKit::interProbe()
{
    const QString family = u"Inter"_s;
    const QStringList styles = QFontDatabase::styles(family);
    // 600 is the weight InterWeight::semibold asks for. A family with only 400 and 700 fails, and
    // inter() then uses the system family for every weight.
    return std::any_of(styles.begin(), styles.end(),
                       [&](const QString& style) { return QFontDatabase::weight(family, style) == 600; });
}

FontSpec inter(double size, InterWeight weight, bool tabular)
{
    const QString family = FontKit::interAvailable() ? u"Inter"_s : resolvedFamily(QFontDatabase::GeneralFont);
    return FontSpec(family, system(weight), size, tabular);
}

FontSpec mono(double size, int weight)
{
    // Resolved at the first call and kept from then on, whereas inter() chooses its family each
    // time.
    static const QString family = resolvedFamily(QFontDatabase::FixedFont);
    return FontSpec(family, weight, size);
}

} // namespace trelbo
