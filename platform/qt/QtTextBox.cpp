#include "platform/qt/QtTextBox.h"

#include "platform/Gbk.h"

#include <QPlainTextEdit>

namespace tavimar {

QtTextBox::QtTextBox(QPlainTextEdit* edit) : m_edit(edit), m_shown(edit->toPlainText())
{
    m_bytes = gbkFromUtf8Lossy(m_shown.toStdString());
}

Text QtTextBox::content() const
{
    QString now = m_edit->toPlainText();
    if (now == m_shown)
        return m_bytes;
    return gbkFromUtf8Lossy(now.toStdString());
}

void QtTextBox::setContent(const Text& text)
{
    m_edit->setPlainText(QString::fromStdString(utf8FromGbkLossy(text)));
    m_bytes = text;
    m_shown = m_edit->toPlainText();
}

}  // namespace tavimar
