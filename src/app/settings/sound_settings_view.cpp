/*
 * Builds the order sound controls and keeps them in step with the controller and its preferences.
 * The user's signals write to the preferences or call the controller; the change signals of both
 * lead to refresh(), which sets the controls from what it reads. The volume takes a longer path: a
 * drag publishes its positions and keeps the latest in m_shownVolume until the timer, the release
 * or the destructor passes it to storeVolume(). Choosing a file runs from chooseFile() through the
 * dialog's finished signal to finishChoosing(), which hands the path to the controller.
 */
#include "app/settings/sound_settings_view.h"

#include "app/controls/notice.h"
#include "app/controls/section_title.h"
#include "app/controls/stacks.h"
#include "app/controls/switch_toggle.h"
#include "app/controls/trelbo_button.h"
#include "app/settings/form_parts.h"
#include "model/media/sound_controller.h"
#include "model/money.h"
#include "model/order_sound.h"
#include "model/texts.h"
#include "platform/async.h"
#include "platform/drawing/symbols.h"
#include "visual/fonts.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <array>
#include <cmath>

namespace trelbo {

namespace {

constexpr std::array<QStringView, 6> extensions{u"wav", u"aiff", u"aif", u"mp3", u"m4a", u"caf"};
constexpr double speakerSize = 13;
constexpr int percentWidth = 40;
constexpr int maxDetailLines = 2;
// How long a dragged knob holds still before its volume is written.
constexpr int volumeRestMs = 400;

// The volume slider: position i is the volume i/100. A thin track, green up to a white knob.
class VolumeSlider final : public QSlider {
    Q_OBJECT
public:
    explicit VolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
    {
        setRange(0, 100);
        setSingleStep(1);
        setPageStep(10);
        // A click or Tab gives the focus; the wheel does not (see wheelEvent()).
        setFocusPolicy(Qt::StrongFocus);
        // The knob's margins of -5 px let it stand out above and below the 4 px groove: 4 + 5 + 5
        // = 14 px high and 14 px wide, so a radius of 7 makes it a circle. The track colour is
        // written as #AARRGGBB to keep its alpha, which the plain name() of the other two leaves
        // out.
        setStyleSheet(QStringLiteral(
                          "QSlider { min-height: 18px; }"
                          "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
                          "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
                          "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px;"
                          " background: %3; }")
                          .arg(DS::lineStrong().name(QColor::HexArgb), DS::green().name(), DS::text().name()));
    }

protected:
    // A page scrolled with the wheel while the pointer crosses the slider keeps scrolling: the
    // wheel moves the volume only once the slider has the keyboard focus.
    void wheelEvent(QWheelEvent* event) override
    {
        // An ignored wheel event travels on to the parent widget, which is how an enclosing scroll
        // area gets it; an accepted one would stop here.
        if (hasFocus())
            QSlider::wheelEvent(event);
        else
            event->ignore();
    }
};

// Read aloud by its name with the value "N percent".
class VolumeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit VolumeAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller gets a void* and treats it as the value interface, so the cast has to pick
        // that base here; a plain this would point at the wrong part of the object.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The value text also as the description: Qt's AT-SPI bridge passes a slider's value on as a
    // number only, so screen readers on Linux read "N percent" from there.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return texts::soundVolumeValue.toString().arg(grouped(slider()->value()));
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider()->value(); }
    // A value set by a screen reader is clamped to the range, so 150 becomes 100, and then goes
    // through valueChanged like a key press.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

// Qt asks the installed factories by the class names in the object's meta-object chain, so
// VolumeSlider needs its Q_OBJECT to be found here. A null result lets Qt try its other factories.
// The cast relies on the name check before it.
QAccessibleInterface* volumeFactory(const QString& className, QObject* object)
{
    if (className == u"trelbo::VolumeSlider")
        return new VolumeAccessible(static_cast<QSlider*>(object));
    return nullptr;
}

// The speaker before the slider; decoration only.
class SpeakerIcon final : public QWidget {
public:
    explicit SpeakerIcon(QWidget* parent) : QWidget(parent)
    {
        const QSizeF size = Symbols::size(u"speaker.wave.1.fill", speakerSize).value_or(QSizeF(speakerSize, speakerSize));
        // toSize() rounds to the nearest pixel, so a width of 13.4 would become 13 and cut the
        // drawing; the extra pixel makes it 14.
        setFixedSize(size.toSize() + QSize(1, 1));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(painter, u"speaker.wave.1.fill", speakerSize, QFont::Normal, QRectF(rect()), DS::text2());
    }
};

QString detailFor(const Preferences& preferences)
{
    switch (preferences.orderSound()) {
    case OrderSound::automatic: return texts::soundAutomaticDetail.toString();
    case OrderSound::custom:
        return preferences.importedSoundLabel().isEmpty() ? texts::soundCustomDetail.toString()
                                                          : preferences.importedSoundLabel();
    case OrderSound::register_:
    case OrderSound::chime:
    case OrderSound::pop: break;
    }
    return texts::soundBuiltInDetail.toString().arg(title(preferences.orderSound()));
}

} // namespace

// The controls are made, laid out and connected, and refresh() runs last to fill them. The
// controller is held by reference and must outlive this widget, whose destructor can still write
// through it.
SoundSettingsView::SoundSettingsView(SoundController& sounds, QWidget* parent)
    : QWidget(parent),
      m_sounds(sounds),
      m_dialogFactory([](QWidget* parent) { return new QFileDialog(parent); }),
      m_toggle(new SwitchToggle(texts::soundPlayOrderSound.toString(), this)),
      m_soundPicker(menuPicker(texts::soundPickerName.toString(), this)),
      m_detail(plainLabel(QString(), DS::body(), DS::text2(), this)),
      m_volumeRow(new QWidget(this)),
      m_volumeDimming(new QGraphicsOpacityEffect(m_volumeRow)),
      m_slider(new VolumeSlider(m_volumeRow)),
      m_percent(plainLabel(QString(), mono(12, QFont::Medium), DS::text(), m_volumeRow)),
      m_preview(new TrelboButton(texts::soundPreview.toString(), TrelboButton::Kind::secondary, this)),
      m_choose(new TrelboButton(texts::soundChooseFile.toString(), TrelboButton::Kind::secondary, this)),
      m_remove(new TrelboButton(texts::soundRemoveFile.toString(), TrelboButton::Kind::destructive, this)),
      m_status(plainLabel(QString(), DS::caption(), DS::text3(), this)),
      m_error(new Notice(Notice::Kind::error, QString(), std::nullopt, false, this))
{
    // The factory list belongs to the whole process, so the static installs the factory once,
    // however many times this block is built.
    static const bool installed = [] {
        QAccessible::installFactory(volumeFactory);
        return true;
    }();
    (void)installed;

    auto* heading = new QHBoxLayout;
    heading->addWidget(new SectionTitle(texts::soundSectionTitle.toString(), this), 0, Qt::AlignVCenter);
    heading->addStretch(1);
    heading->addWidget(m_toggle, 0, Qt::AlignVCenter);

    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(plainLabel(texts::soundRowLabel.toString(), DS::label(), DS::text(), this), 0, Qt::AlignVCenter);
    soundRow->addStretch(1);
    soundRow->addWidget(m_soundPicker, 0, Qt::AlignVCenter);

    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->setMaximumHeight(maxDetailLines * m_detail->fontMetrics().lineSpacing());

    // Only the strength is set here; refresh() switches the effect on and off.
    m_volumeDimming->setOpacity(TrelboButton::disabledOpacity);
    m_volumeRow->setGraphicsEffect(m_volumeDimming);
    m_slider->setAccessibleName(texts::soundVolumeName.toString());
    // With a fixed width the slider, which takes the remaining space, keeps its length as the text
    // grows from one digit to three.
    m_percent->setFixedWidth(percentWidth);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QHBoxLayout* volume = row(m_volumeRow, 10);
    volume->addWidget(new SpeakerIcon(m_volumeRow), 0, Qt::AlignVCenter);
    volume->addWidget(m_slider, 1);
    volume->addWidget(m_percent);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addWidget(m_preview);
    actions->addWidget(m_choose);
    actions->addWidget(m_remove);
    actions->addSpacing(8);
    actions->addStretch(1);
    actions->addWidget(m_status, 0, Qt::AlignVCenter);

    QVBoxLayout* stack = column(this, 12);
    stack->addLayout(heading);
    stack->addLayout(soundRow);
    stack->addWidget(m_detail);
    stack->addWidget(m_volumeRow);
    stack->addLayout(actions);
    stack->addWidget(m_error);

    // Only the user's own signals write; the model's changes come back through refresh().
    connect(m_toggle, &SwitchToggle::clicked, this, [this](bool on) { preferences().setPlayOrderSound(on); });
    // This signal comes from the user's pick, not from refresh() refilling the list. The sound's
    // number is read from the item data, so the row order does not matter, and picking the current
    // sound again writes nothing.
    connect(m_soundPicker, &QComboBox::activated, this, [this](int index) {
        const auto sound = OrderSound(m_soundPicker->itemData(index).toInt());
        if (sound != preferences().orderSound())
            preferences().setOrderSound(sound);
    });
    // A drag is heard at once: each value is published (a playing sound follows it), and written
    // to the defaults file (an fsync) once, where the drag ends: at the release, when the knob
    // rests, or when the block goes. A key, a click on the track or a wheel step stores its step
    // at once.
    m_volumeRest.setSingleShot(true);
    // Each dragged position restarts this timer: positions at 0, 300 and 600 ms lead to one write,
    // at 1000 ms, if the button stays down.
    m_volumeRest.setInterval(volumeRestMs);
    connect(&m_volumeRest, &QTimer::timeout, this, &SoundSettingsView::storeShownVolume);
    // A drag to 37 publishes 0.37 and leaves 37 waiting; an arrow key from 37 to 38 goes straight
    // to storeVolume().
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_slider->isSliderDown()) {
            m_shownVolume = position;
            m_volumeRest.start();
            preferences().showSoundVolume(position / 100.0);
        } else {
            storeVolume(position);
        }
    });
    // Letting go of a resting knob changes no value, so the release has to store the last position
    // itself. If the timer has already written it, nothing is waiting and the percentages match,
    // so there is no second write.
    connect(m_slider, &QSlider::sliderReleased, this, [this] { storeVolume(m_slider->value()); });
    connect(m_preview, &TrelboButton::clicked, this, [this] {
        if (m_sounds.previewing())
            m_sounds.stop();
        else
            m_sounds.preview();
    });
    connect(m_choose, &TrelboButton::clicked, this, &SoundSettingsView::chooseFile);
    connect(m_remove, &TrelboButton::clicked, this, [this] { m_sounds.removeCustom(); });
    connect(&m_sounds, &SoundController::changed, this, &SoundSettingsView::refresh);
    connect(&preferences(), &Preferences::changed, this, &SoundSettingsView::refresh);
    refresh();
}

// The dialog belongs to this block: it goes with it (the settings window rebuilds its content),
// rather than staying open with nothing left to take the file it gives.
SoundSettingsView::~SoundSettingsView()
{
    storeShownVolume();
    if (QFileDialog* dialog = m_dialog) {
        // Closing a QDialog rejects it, which emits finished. Without the disconnect,
        // finishChoosing() would run on a block that is being destroyed. WA_DeleteOnClose then
        // deletes the dialog.
        disconnect(dialog, nullptr, this, nullptr);
        dialog->close();
    }
}

Preferences& SoundSettingsView::preferences() const
{
    return m_sounds.preferences();
}

// Part of a percent is dropped, so 0.996 shows 99. The lift matters for the slider's own steps:
// position 29 is stored as 0.29, which times 100 gives 28.999999999999996, and without the lift
// the knob would fall back to 28.
int SoundSettingsView::percent(double volume)
{
    return int(std::floor(volume * 100 + 1e-9));
}

QStringList SoundSettingsView::patterns()
{
    QStringList globs;
    for (const QStringView extension : extensions) {
        QString glob = QStringLiteral("*.");
        for (const QChar c : extension) {
            // Digits have no case and stay as they are: mp3 becomes *.[mM][pP]3 and m4a becomes
            // *.[mM]4[aA].
            if (c.isLetter()) {
                glob += u'[';
                glob += c.toLower();
                glob += c.toUpper();
                glob += u']';
            } else {
                glob += c;
            }
        }
        globs.append(glob);
    }
    return globs;
}

QString SoundSettingsView::nameFilter()
{
    // Qt takes the globs from the brackets at the end, separated by spaces.
    return texts::soundDialogMessage.toString() + QStringLiteral(" (") + patterns().join(u' ') + u')';
}

void SoundSettingsView::chooseFile()
{
    // One dialog or import at a time. The button is disabled in both states, but this method is
    // public and can be called without it.
    if (m_dialog || m_sounds.importing())
        return;
    QFileDialog* dialog = m_dialogFactory(QApplication::activeWindow());
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(texts::soundDialogTitle.toString());
    dialog->setLabelText(QFileDialog::Accept, texts::soundDialogAccept.toString());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(nameFilter());
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) { finishChoosing(dialog, result); });
    dialog->open();
    // Opening the dialog changes neither the controller nor the preferences, so no signal would
    // disable the button; this call does, now that m_dialog is set.
    refresh();
}

void SoundSettingsView::finishChoosing(QFileDialog* dialog, int result)
{
    const QStringList files = dialog->selectedFiles();
    // The dialog object still exists at this point, so the QPointer has not cleared itself, and
    // refresh() below would keep the button disabled.
    if (m_dialog == dialog)
        m_dialog = nullptr;
    if (result == QDialog::Accepted && !files.isEmpty()) {
        const QString path = files.constFirst();
        // The task captures the controller and a copy of the path, not this block, which may be
        // rebuilt before the import ends.
        SoundController* sounds = &m_sounds;
        startDetached(sounds, [sounds, path] { return sounds->importFile(path); });
    }
    refresh();
}

void SoundSettingsView::storeVolume(int position)
{
    m_volumeRest.stop();
    // Taking the position out before the write means a change signal that comes back finds nothing
    // left to store. A waiting position also forces the write, since comparing percentages cannot
    // tell a published volume from a written one. Without one, a stored 0.505 shows as 50, and
    // position 50 leaves it untouched.
    const bool unwritten = std::exchange(m_shownVolume, std::nullopt).has_value();
    if (unwritten || position != percent(preferences().soundVolume()))
        preferences().setSoundVolume(position / 100.0);
}

void SoundSettingsView::storeShownVolume()
{
    if (m_shownVolume)
        storeVolume(*m_shownVolume);
}

void SoundSettingsView::refresh()
{
    const Preferences& prefs = preferences();
    const bool on = prefs.playOrderSound();
    const bool imported = !prefs.importedSoundFilename().isEmpty();
    const bool importing = m_sounds.importing();

    {
        const QSignalBlocker quiet(m_toggle);
        m_toggle->setChecked(on);
    }
    {
        const QSignalBlocker quiet(m_soundPicker);
        m_soundPicker->clear();
        for (const OrderSound sound : {OrderSound::automatic, OrderSound::register_, OrderSound::chime,
                                       OrderSound::pop, OrderSound::custom}) {
            // The custom entry needs an imported file, unless it is the stored choice: selectTag()
            // below must still find its row.
            if (sound == OrderSound::custom && !imported && prefs.orderSound() != OrderSound::custom)
                continue;
            m_soundPicker->addItem(title(sound), int(sound));
        }
    }
    selectTag(*m_soundPicker, int(prefs.orderSound()));
    m_detail->setText(detailFor(prefs));

    // A knob being dragged stays where the pointer holds it.
    const bool dragging = m_slider->isSliderDown();
    // During a drag the percentage follows the knob too, so the two agree whatever change caused
    // this refresh.
    const int shown = dragging ? m_slider->value() : percent(prefs.soundVolume());
    m_volumeRow->setEnabled(on);
    // Dimmed as a whole while the sound is off, as a disabled button is.
    m_volumeDimming->setEnabled(!on);
    if (!dragging) {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(shown);
    }
    m_percent->setText(texts::soundVolumePercent.toString().arg(grouped(shown)));

    // A running preview can be stopped whatever the settings say. Starting one needs playback
    // allowed, the sound on, a volume above zero and no import under way.
    if (m_sounds.previewing()) {
        m_preview->setText(texts::soundStopPreview.toString());
        m_preview->setEnabled(true);
    } else {
        m_preview->setText(texts::soundPreview.toString());
        m_preview->setEnabled(m_sounds.allowsPlayback() && on && prefs.soundVolume() > 0 && !importing);
    }
    m_choose->setEnabled(!importing && !m_dialog);
    m_remove->setVisible(imported);
    m_remove->setEnabled(!importing);
    m_status->setText(importing ? texts::soundSaving.toString() : texts::soundFilesStay.toString());

    const std::optional<QString>& message = m_sounds.message();
    m_error->setVisible(message.has_value());
    m_error->setTitle(message.value_or(QString()));
}

} // namespace trelbo

#include "sound_settings_view.moc"
