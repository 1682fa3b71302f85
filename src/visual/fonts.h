#pragma once

#include "platform/drawing/font_face.h"

#include <QFont>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

namespace trelbo {

// The four Inter faces the island uses; the raw value is the face's name.
enum class InterWeight { regular, medium, semibold, bold };

QStringView rawValue(InterWeight weight);
// Exactly one of the four face names (letter case counts); none otherwise.
std::optional<InterWeight> interWeightFromRawValue(QStringView name);
// The platform weight of the same name: 400, 500, 600, 700.
QFont::Weight system(InterWeight weight);

// Registration of the fonts shipped in the resources, for this process only.
class FontKit {
public:
    FontKit() = delete;

    // Registers a font file; returns its id, or −1 when it is not a usable font.
    using Registrar = std::function<int(const QString& path)>;
    // Whether Inter can be used after registration.
    using Probe = std::function<bool()>;

    // Registers every .ttf and .otf file (any letter case) of ":/Fonts", then of each extra
    // folder, in name order, skipping folders that cannot be listed and files that do not load;
    // then sets interAvailable() from the probe alone. Called once at start-up.
    static void registerFonts(const QStringList& extra = {});
    // The same walk over the given folders with its seams, for tests.
    static void registerFonts(const QStringList& folders, const Registrar& registrar, const Probe& probe);

    // False until registration found Inter.
    static bool interAvailable();
    // The family "Inter" has a style of weight 600 (a system-wide Inter counts too).
    static bool interProbe();
};

// Inter at `size` pixels, or the system font's own family at the same weight when Inter is not
// available; `tabular` gives every digit the same width.
FontSpec inter(double size, InterWeight weight, bool tabular = false);
// The system's monospaced family at `size` pixels; never Inter.
FontSpec mono(double size, int weight);

// The island's and dashboard's font presets, made anew at each read.
class Fonts {
public:
    Fonts() = delete;

    static FontSpec count() { return mono(13, QFont::Medium); }
    static FontSpec amount() { return count(); }
    static FontSpec wingMoney() { return count(); }
    static FontSpec wingUnit() { return inter(12.5, InterWeight::regular); }
    static FontSpec statValue() { return mono(21, QFont::Medium); }
    static FontSpec eyebrow() { return mono(10.5, QFont::Bold); }
    static FontSpec change() { return mono(11.5, QFont::DemiBold); }
    static FontSpec body() { return inter(13, InterWeight::medium); }
    static FontSpec bodyRegular() { return inter(12, InterWeight::regular); }
    static FontSpec caption() { return inter(12, InterWeight::regular, true); }
    static FontSpec badge() { return inter(9.5, InterWeight::semibold); }
};

} // namespace trelbo
