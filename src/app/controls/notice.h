#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <optional>

class QLabel;

namespace trelbo {

class Spinner;

// A message box: the kind's symbol (or, while in progress, a spinner) in a 16-point slot, then the
// title (Inter 13 semibold) and the optional detail (Inter 13, secondary colour), both plain text
// that wraps, on a rounded rectangle in the kind's background. One accessible element named by
// its title and detail.
class Notice : public QWidget {
    Q_OBJECT
public:
    enum class Kind { info, success, warning, error };

    struct Look {
        QStringView symbol;
        QColor tint;
        QColor background;
        bool operator==(const Look&) const = default;
    };
    static Look lookFor(Kind kind);

    Notice(Kind kind, const QString& title, const std::optional<QString>& detail = std::nullopt,
           bool inProgress = false, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    const QString& title() const { return m_titleText; }
    const std::optional<QString>& detail() const { return m_detailText; }
    bool inProgress() const { return m_inProgress; }

    void setKind(Kind kind);
    void setTitle(const QString& title);
    void setDetail(const std::optional<QString>& detail);
    void setInProgress(bool inProgress);

    // The 16-point slot of the symbol or spinner, in this widget's coordinates.
    QRect iconSlot() const;
    Spinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Icon;

    void refreshName();

    Kind m_kind;
    QString m_titleText;
    std::optional<QString> m_detailText;
    bool m_inProgress;
    Icon* m_icon;
    Spinner* m_spinner;
    QLabel* m_title;
    QLabel* m_detail;
};

} // namespace trelbo
