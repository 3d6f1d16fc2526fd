// The two small filters between a band level and the meter display.
#pragma once

namespace plug {

// Answers the value pushed three pushes earlier.
class ValueDelay {
public:
    float push(float value) {
        ring_[position_] = value;
        position_ = (position_ + 1) & 3;
        return ring_[position_];
    }

private:
    float ring_[4] = {};
    int position_ = 0;
};

// Follows its input, rising by at most `rise` and falling by at most `fall`
// per update.
class SlewLimiter {
public:
    SlewLimiter(float rise, float fall) : rise_(rise), fall_(fall) {}
    float next(float target) {
        if (current_ - target > fall_)
            current_ -= fall_;
        else if (target - current_ > rise_)
            current_ += rise_;
        else
            current_ = target;
        return current_;
    }
    float current() const { return current_; }

private:
    float rise_;
    float fall_;
    float current_ = 0.0f;
};

}  // namespace plug
