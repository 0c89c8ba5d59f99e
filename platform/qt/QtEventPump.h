// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Controls.h"

namespace tavimar {

class QtEventPump : public EventPump {
public:
    void processPendingEvents() override;
    void post(std::function<void()> call) override;
};

}  // namespace tavimar
