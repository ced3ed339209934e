#pragma once
#include "platform/Clock.h"

namespace ventoria {

// The computer's clock: local time in the system's time zone, monotonic time from
// the steady clock.
class SystemClock : public Clock {
public:
    LocalDateTime now() const override;
    int64_t monotonicMs() const override;
    int64_t utcMs() const override;
};

}  // namespace ventoria
