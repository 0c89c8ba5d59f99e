#pragma once

#include "Controls.h"

namespace tavimar {

class QtEventPump : public EventPump {
public:
    void processPendingEvents() override;
};

}  // namespace tavimar
