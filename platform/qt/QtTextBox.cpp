// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtTextBox.h"

#include "platform/Gbk.h"

#include <QPlainTextEdit>

namespace tavimar {
namespace {

// Typed text keeps every character: GB18030 holds all of them, and is GBK where GBK can.
Text gb18030FromWidget(const QString& text)
{
    return convertLossy("GB18030", "UTF-8", text.toStdString(), "?");
}

}  // namespace

QtTextBox::QtTextBox(QPlainTextEdit* edit) : m_edit(edit), m_shown(edit->toPlainText())
{
    m_held = {gb18030FromWidget(m_shown), TextCoding::Gb18030};
}

bool QtTextBox::edited() const
{
    return m_edit->toPlainText() != m_shown;
}

Text QtTextBox::content() const
{
    if (!edited() && m_held.coding == TextCoding::Gb18030)
        return m_held.bytes;
    return gb18030FromWidget(m_edit->toPlainText());
}

void QtTextBox::setContent(const Text& text)
{
    setFileText({text, TextCoding::Gb18030});
}

void QtTextBox::setFileText(const CodedText& text)
{
    m_edit->setPlainText(QString::fromStdString(utf8ForShowing(text)));
    m_held = text;
    m_shown = m_edit->toPlainText();
}

CodedText QtTextBox::heldText() const
{
    if (!edited())
        return m_held;
    return {gb18030FromWidget(m_edit->toPlainText()), TextCoding::Gb18030};
}

}  // namespace tavimar
