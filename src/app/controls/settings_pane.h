#pragma once

#include <QScrollArea>
#include <QString>
#include <optional>

class QVBoxLayout;

namespace trelbo {

class PageHeader;

// A settings page: a vertical scroll area (bar as needed, never a horizontal one) holding the page
// header and then the content, 24 apart, padded 32 on every edge, top-aligned and as wide as the
// view.
class SettingsPane : public QScrollArea {
    Q_OBJECT
public:
    SettingsPane(const QString& title, const std::optional<QString>& detail = std::nullopt,
                 QWidget* trailing = nullptr, QWidget* parent = nullptr);

    PageHeader* header() const { return m_header; }
    QWidget* content() const { return m_content; }
    // Puts `content` below the header, in place of any earlier content (which is deleted).
    void setContent(QWidget* content);

private:
    QVBoxLayout* m_stack;
    PageHeader* m_header;
    QWidget* m_content = nullptr;
};

} // namespace trelbo
