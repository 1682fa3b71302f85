#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace trelbo {

// A status capsule: a 7-point dot and the label (Inter 12 medium), both in the kind's colour, on
// the kind's fill. One accessible element named by its label.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    enum class Kind { live, neutral, warning, error };

    struct Look {
        QColor tint; // dot and text
        QColor fill;
        bool operator==(const Look&) const = default;
    };
    static Look lookFor(Kind kind);

    StatusPill(Kind kind, const QString& label, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    const QString& label() const { return m_label; }
    void setKind(Kind kind);
    void setLabel(const QString& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QString m_label;
};

} // namespace trelbo
