#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace trelbo {

class HeadingLabel;
class TextBlock;

// A page's header: the title (Inter 26 bold, tracking −0.3, wrapping, read as a heading) beside an
// optional trailing widget that keeps its own size, then the optional detail (Inter 14, secondary
// colour, 3 between lines).
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(const QString& title, const std::optional<QString>& detail = std::nullopt,
               QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDetail(const std::optional<QString>& detail);

    HeadingLabel* title() const { return m_title; }
    TextBlock* detail() const { return m_detail; }
    QWidget* trailing() const { return m_trailing; }

private:
    HeadingLabel* m_title;
    TextBlock* m_detail;
    QWidget* m_trailing;
};

} // namespace trelbo
