// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

class QCheckBox;

namespace tavimar {

class QtCheckBox : public CheckBox {
public:
    explicit QtCheckBox(QCheckBox* box) : m_box(box) {}
    bool isChecked() const override;

private:
    QCheckBox* m_box;
};

}  // namespace tavimar
