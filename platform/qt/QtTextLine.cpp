// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtTextLine.h"

#include "platform/Gbk.h"

#include <QLabel>

namespace tavimar {

QtTextLine::QtTextLine(QLabel* label) : m_label(label)
{
    // Status texts carry file names; none of them may be read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_bytes = gbkFromUtf8Lossy(m_label->text().toStdString());
}

Text QtTextLine::text() const
{
    return m_bytes;
}

void QtTextLine::setText(const Text& text)
{
    m_bytes = text;
    m_label->setText(QString::fromStdString(utf8FromGbkLossy(text)));
}

}  // namespace tavimar
