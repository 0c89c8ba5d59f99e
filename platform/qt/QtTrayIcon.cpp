// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtTrayIcon.h"

#include "platform/qt/DecodePng.h"
#include "platform/Gbk.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>

namespace tavimar {
namespace {

std::optional<QImage> loadPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    return decodePng(ByteBuffer(data.begin(), data.end()));
}

}  // namespace

QtTrayIcon::QtTrayIcon(QWidget* window, QString picturePath)
    : m_window(window), m_picturePath(std::move(picturePath))
{
}

void QtTrayIcon::add(const Text& tip)
{
    QIcon icon;
    if (auto picture = loadPicture(m_picturePath)) {
        icon = QIcon(QPixmap::fromImage(*picture));
    } else {
        // The picture is built in, so this is a broken build; the window's icon still marks us.
        std::fprintf(stderr, "tray picture %s could not be read\n", m_picturePath.toLocal8Bit().constData());
        icon = m_window->windowIcon();
    }

    if (!m_icon)
        m_icon = new QSystemTrayIcon(m_window);
    m_icon->setIcon(icon);
    m_icon->setToolTip(QString::fromStdString(utf8FromGbkLossy(tip)));
    m_icon->show();
}

QSystemTrayIcon* QtTrayIcon::icon() const
{
    return m_icon;
}

}  // namespace tavimar
