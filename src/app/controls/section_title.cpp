/*
 * Gives a heading label the section font and the primary text colour.
 */
#include "app/controls/section_title.h"

#include "visual/design_tokens.h"

namespace trelbo {

SectionTitle::SectionTitle(const QString& text, QWidget* parent)
    : HeadingLabel(text, DS::section(), DS::text(), parent)
{
}

} // namespace trelbo
