#pragma once

#include "visual/fonts.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringView>

namespace trelbo {

// The look of a window button of one kind: title colour, capsule fill, horizontal padding, weight
// of Inter 13, and the symbol after the title.
struct TrelboButtonStyle {
    enum class Kind { primary, next, secondary, destructive, quiet, chip };

    QColor text;
    QColor fill;
    double horizontalPadding = 16;
    InterWeight weight = InterWeight::semibold;
    QStringView trailingSymbol; // empty: none

    bool operator==(const TrelboButtonStyle&) const = default;
};

TrelboButtonStyle styleFor(TrelboButtonStyle::Kind kind);

// A chip button's kind: selected, exactly the primary look; otherwise the chip kind.
TrelboButtonStyle::Kind chip(bool selected);

// A capsule button painted from its kind's style: the title (and, for `next`, an arrow after it),
// padded 8 vertically. Pressed it draws at 0.85 opacity, scaled 0.98 about its centre; disabled at
// 0.4, never scaled. The capsule is its hit shape. Titles are shown as given: an "&" is a
// character, never a keyboard mnemonic.
class TrelboButton : public QAbstractButton {
    Q_OBJECT
public:
    using Kind = TrelboButtonStyle::Kind;

    static constexpr double verticalPadding = 8;
    static constexpr double symbolSpacing = 8;
    static constexpr double pressedOpacity = 0.85;
    static constexpr double pressedScale = 0.98;
    static constexpr double disabledOpacity = 0.4;

    explicit TrelboButton(const QString& title, Kind kind = Kind::secondary, QWidget* parent = nullptr);
    // A button showing only a symbol (at the title's size, in the kind's text colour); its
    // accessible name and tooltip are the caller's.
    TrelboButton(Kind kind, const QString& symbol, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    // Replaces the title without making a mnemonic of an "&" (hides QAbstractButton::setText).
    void setText(const QString& title);

    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FontSpec titleFont() const;
    QSizeF contentSize() const;

    Kind m_kind;
    QString m_symbol;
    bool m_keyboardFocus = false;
};

} // namespace trelbo
