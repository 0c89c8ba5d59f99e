// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtCheckBox.h"

#include <QCheckBox>

namespace tavimar {

bool QtCheckBox::isChecked() const
{
    return m_box->isChecked();
}

}  // namespace tavimar
