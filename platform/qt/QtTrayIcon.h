// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

#include <QPointer>
#include <QString>

class QSystemTrayIcon;
class QWidget;

namespace tavimar {

// The notification-area icon of a window. The icon is the window's child, so it leaves the
// notification area when the window is destroyed.
class QtTrayIcon : public TrayIcon {
public:
    // `picturePath` names the built-in PNG, normally a Qt resource path.
    QtTrayIcon(QWidget* window, QString picturePath);

    void add(const Text& tip) override;

    // The icon shown since add(), or null.
    QSystemTrayIcon* icon() const;

private:
    QWidget* m_window;
    QString m_picturePath;
    QPointer<QSystemTrayIcon> m_icon;
};

}  // namespace tavimar
