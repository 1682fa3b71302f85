/*
 * Keeps the user's settings in memory and mirrors them to UserDefaults. The constructor first
 * imports old settings where that applies, then reads each key with a fallback for missing values.
 * Setters publish the new value to listeners and then store it. The order style also depends on
 * the current features, so it is resolved on loading, on setting and when apply brings new
 * features.
 */
#include "model/preferences.h"

#include "model/product_identity.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace trelbo {

namespace {

// These names are the stored format: changing one makes existing settings read as missing and fall
// back to their defaults.
const QString orderStyleKey = u"orderStyle"_s;
const QString orderIconKey = u"orderIcon"_s;
const QString celebrateBigOrdersKey = u"celebrateBigOrders"_s;
const QString playOrderSoundKey = u"playOrderSound"_s;
const QString orderSoundKey = u"orderSound"_s;
const QString soundVolumeKey = u"soundVolume"_s;
const QString importedSoundFilenameKey = u"importedSoundFilename"_s;
const QString importedSoundLabelKey = u"importedSoundLabel"_s;

// Missing text and an identifier unknown to the enumeration both give none, so the caller's
// default covers either.
template <class E>
std::optional<E> storedCase(const UserDefaults& defaults, QStringView key)
{
    const std::optional<QString> text = defaults.string(key);
    return text ? fromId<E>(*text) : std::nullopt;
}

} // namespace

// Runs once per store, guarded by the marker. A value already present wins over the legacy one,
// and legacy values of the wrong type or with an unknown style are skipped.
void PreferenceTransition::importLegacy(const QJsonObject& legacy, UserDefaults& defaults)
{
    if (defaults.integer(marker) > 0)
        return;
    if (!defaults.object(orderStyleKey)) {
        const QJsonValue style = legacy.value(orderStyleKey);
        if (style.isString() && fromId<OrderStyle>(style.toString()))
            defaults.set(orderStyleKey, style);
    }
    for (const QString& key : {celebrateBigOrdersKey, playOrderSoundKey}) {
        const QJsonValue value = legacy.value(key);
        if (!defaults.object(key) && value.isBool())
            defaults.set(key, value);
    }
    // Set even when nothing was copied, so legacy settings that appear later are not imported.
    defaults.set(marker.toString(), 1);
}

Preferences::Preferences(UserDefaults& defaults, ReleaseFeatures features,
                         const std::optional<QJsonObject>& legacy, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_features(std::move(features))
{
    if (legacy) {
        // An explicitly passed object is imported whichever store is in use; the domain check
        // applies only without one.
        PreferenceTransition::importLegacy(*legacy, m_defaults);
    } else if (&m_defaults == &UserDefaults::standard() && m_defaults.domain() == ProductIdentity::bundleID) {
        // The standard store's domain is this build's identifier: only production imports.
        PreferenceTransition::importLegacy(
            m_defaults.persistentDomain(ProductIdentity::legacyBundleID).value_or(QJsonObject()), m_defaults);
    }

    // The stored style is always one the release offers.
    m_orderStyle = m_features.resolve(storedCase<OrderStyle>(m_defaults, orderStyleKey).value_or(OrderStyle::floodRich));
    // Written back at once, so a missing, unknown or unavailable style is replaced in the store
    // too.
    m_defaults.set(orderStyleKey, id(m_orderStyle).toString());

    m_orderIcon = storedCase<OrderIcon>(m_defaults, orderIconKey).value_or(OrderIcon::mark);
    m_celebrateBigOrders = m_defaults.boolean(celebrateBigOrdersKey).value_or(true);
    m_playOrderSound = m_defaults.boolean(playOrderSoundKey).value_or(true);
    m_orderSound = storedCase<OrderSound>(m_defaults, orderSoundKey).value_or(OrderSound::automatic);
    m_soundVolume = clampedVolume(m_defaults.number(soundVolumeKey).value_or(1));
    m_importedSoundFilename = m_defaults.string(importedSoundFilenameKey).value_or(QString());
    m_importedSoundLabel = m_defaults.string(importedSoundLabelKey).value_or(QString());
}

double Preferences::clampedVolume(double volume)
{
    // Comes first because NaN fails both comparisons below and would end up as 1 only by accident
    // of their form; either infinity gives 1 as well, even the negative one.
    if (!std::isfinite(volume))
        return 1;
    if (volume < 0)
        return 0;
    return volume < 1 ? volume : 1;
}

// Assigns before emitting, so a listener that reads the preference sees the new value. There is no
// equality check: setting the same value again still emits both signals.
template <class T, class Signal>
void Preferences::publish(T& field, const T& value, Signal signal)
{
    field = value;
    Q_EMIT(this->*signal)(field);
    Q_EMIT changed();
}

void Preferences::setFeatures(const ReleaseFeatures& features)
{
    publish(m_features, features, &Preferences::featuresChanged);
}

void Preferences::apply(const ReleaseFeatures& features)
{
    // The features must change first, since both the resolve call and setOrderStyle read
    // m_features. Calling setFeatures alone leaves the current style as it was.
    setFeatures(features);
    setOrderStyle(m_features.resolve(m_orderStyle));
}

void Preferences::setOrderStyle(OrderStyle style)
{
    publish(m_orderStyle, style, &Preferences::orderStyleChanged);
    // Listeners of an unavailable style hear twice, first the requested style and then its
    // replacement; the store receives only the replacement.
    const OrderStyle resolved = m_features.resolve(style);
    if (resolved != style)
        publish(m_orderStyle, resolved, &Preferences::orderStyleChanged);
    m_defaults.set(orderStyleKey, id(resolved).toString());
}

void Preferences::setOrderIcon(OrderIcon icon)
{
    publish(m_orderIcon, icon, &Preferences::orderIconChanged);
    m_defaults.set(orderIconKey, id(icon).toString());
}

void Preferences::setCelebrateBigOrders(bool on)
{
    publish(m_celebrateBigOrders, on, &Preferences::celebrateBigOrdersChanged);
    m_defaults.set(celebrateBigOrdersKey, on);
}

void Preferences::setPlayOrderSound(bool on)
{
    publish(m_playOrderSound, on, &Preferences::playOrderSoundChanged);
    m_defaults.set(playOrderSoundKey, on);
}

void Preferences::setOrderSound(OrderSound sound)
{
    publish(m_orderSound, sound, &Preferences::orderSoundChanged);
    m_defaults.set(orderSoundKey, id(sound).toString());
}

void Preferences::setSoundVolume(double volume)
{
    showSoundVolume(volume);
    // Stores the field, which showSoundVolume has already clamped, and not the raw argument.
    m_defaults.set(soundVolumeKey, m_soundVolume);
}

// Changes the volume in memory without storing it, so the value lasts beyond this object only
// through setSoundVolume.
void Preferences::showSoundVolume(double volume)
{
    publish(m_soundVolume, volume, &Preferences::soundVolumeChanged);
    // A volume of 1.4 is published as 1.4 and then as 1; 0.4 is published once.
    const double clamped = clampedVolume(volume);
    if (!(clamped == volume)) // NaN always differs
        publish(m_soundVolume, clamped, &Preferences::soundVolumeChanged);
}

void Preferences::setImportedSoundFilename(const QString& filename)
{
    publish(m_importedSoundFilename, filename, &Preferences::importedSoundFilenameChanged);
    m_defaults.set(importedSoundFilenameKey, filename);
}

void Preferences::setImportedSoundLabel(const QString& label)
{
    publish(m_importedSoundLabel, label, &Preferences::importedSoundLabelChanged);
    m_defaults.set(importedSoundLabelKey, label);
}

} // namespace trelbo
