// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtOptionList.h"

#include "platform/Gbk.h"
#include "platform/OptionListSearch.h"

#include <QByteArray>
#include <QComboBox>
#include <QString>

namespace tavimar {
namespace {
constexpr int BytesRole = Qt::UserRole;
}

QtOptionList::QtOptionList(QComboBox* combo) : m_combo(combo) {}

void QtOptionList::clear()
{
    m_combo->clear();
}

void QtOptionList::append(const Text& item)
{
    insert(count(), item);
}

void QtOptionList::insert(int position, const Text& item)
{
    if (position < 0 || position > count())
        position = count();
    // A combo box selects its first item by itself; the lists start without a selection
    // until the program picks one.
    const bool hadSelection = m_combo->currentIndex() >= 0;
    m_combo->insertItem(position, QString::fromStdString(utf8FromGbkLossy(item)),
                        QByteArray(item.data(), static_cast<qsizetype>(item.size())));
    if (!hadSelection)
        m_combo->setCurrentIndex(-1);
}

int QtOptionList::count() const
{
    return m_combo->count();
}

Text QtOptionList::itemText(int position) const
{
    if (position < 0 || position >= count())
        return Text();
    QVariant bytes = m_combo->itemData(position, BytesRole);
    if (bytes.typeId() == QMetaType::QByteArray)
        return bytes.toByteArray().toStdString();
    return gbkFromUtf8Lossy(m_combo->itemText(position).toStdString());
}

int QtOptionList::selection() const
{
    return m_combo->currentIndex();
}

int QtOptionList::selectByText(const Text& prefix)
{
    for (int i = 0; i < count(); ++i) {
        if (startsWithIgnoringCase(itemText(i), prefix)) {
            // setCurrentIndex raises no `activated`, so no handler runs.
            m_combo->setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

}  // namespace tavimar
