#pragma once

#include "platform/drawing/font_face.h"

#include <QColor>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <memory>

namespace trelbo {

// Plain text that wraps to its width, with extra space between its lines (a QLabel has no control
// of its leading). Its height follows its width; line breaks in the text are kept.
class TextBlock : public QWidget {
    Q_OBJECT
public:
    TextBlock(const QString& text, const FontSpec& font, const QColor& color, double lineSpacing = 0,
              QWidget* parent = nullptr);
    ~TextBlock() override;

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    // Marks the text as a status line that changes often: assistive technologies read it in the
    // status bar role (a live status, as far as Qt 6.4 lets one say it), and hear of each new text
    // through the name change every setText() announces.
    bool statusLine() const { return m_statusLine; }
    void setStatusLine(bool status) { m_statusLine = status; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out at `width`; returns the height of its lines.
    double layOut(QTextLayout& layout, double width) const;
    double naturalWidth() const;

    QString m_text;
    FontSpec m_font;
    QColor m_color;
    double m_lineSpacing;
    bool m_statusLine = false;
};

} // namespace trelbo
