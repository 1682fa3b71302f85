#pragma once

#include <QAbstractButton>
#include <QString>

namespace trelbo {

// A section's entry in the settings sidebar: its symbol (18-point slot) and title on a capsule
// that shows only while selected, 34 high and as wide as the sidebar. Takes the focus by click,
// and by Tab while selected (the sidebar is one Tab stop, as Linux sidebars are), without drawing
// a focus ring; gaining it asks for its section (focused()), and the arrow keys ask for the entry
// before or after it (stepped()), so moving the keyboard focus through the sidebar switches
// panes. Read aloud by its title as shown ("&" included) with the description "Selected" while
// selected.
class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int height = 34;
    static constexpr double symbolSize = 13;
    static constexpr double symbolSlot = 18;
    static constexpr double spacing = 10;
    static constexpr double padding = 10;

    SidebarButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void focused();
    // Up or Left: -1; Down or Right: +1; Home and End: to the first or last entry (-2, +2).
    void stepped(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_symbol;
    bool m_selected = false;
};

} // namespace trelbo
