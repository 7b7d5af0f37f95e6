// The output of an effect that runs at half the rate, brought back to the full rate: each
// value becomes two, halfway from the one before and then the value itself, two values after
// the input. The values that a call makes past its end wait for the next, so that the result
// does not depend on how the runs are cut.
#pragma once

#include <algorithm>
#include <cstdint>

class HalfRateOutput {
public:
    // The output two silent values behind.
    void restart() {
        made_ = 2;
        madeLeft_[0] = madeLeft_[1] = madeRight_[0] = madeRight_[1] = 0.0f;
        lastLeft_ = lastRight_ = 0.0f;
    }

    // Gives `count` values at the full rate, made from the `values` values of `left` and
    // `right` that the input of `count` values (with the one waiting before, if any) gave at
    // half the rate. addOne(j, left, right) takes value j; addRun(at, n, lastLeft, lastRight)
    // takes values at .. at + 2 n - 1, made from the first n values of `left` and `right`
    // (lastLeft and lastRight being the values before them), in one pass.
    template <typename AddOne, typename AddRun>
    void give(const float* left, const float* right, int32_t values, int32_t count,
              AddOne addOne, AddRun addRun) {
        int32_t before = std::min(made_, count);
        for (int32_t j = 0; j < before; ++j) addOne(j, madeLeft_[j], madeRight_[j]);
        // Values whose two outputs both fall within the call.
        int32_t whole = std::clamp((count - made_) / 2, 0, values);
        float lastLeft = lastLeft_, lastRight = lastRight_;
        if (whole) {
            addRun(made_, whole, lastLeft, lastRight);
            lastLeft = left[whole - 1];
            lastRight = right[whole - 1];
        }
        // What is left, in order: values made before that the call did not take, then the
        // two of each value not yet given (one at most).
        float restLeft[4], restRight[4];
        int32_t rest = 0;
        for (int32_t j = before; j < made_; ++j, ++rest) {
            restLeft[rest] = madeLeft_[j];
            restRight[rest] = madeRight_[j];
        }
        for (int32_t k = whole; k < values; ++k) {
            restLeft[rest] = 0.5f * (lastLeft + left[k]);
            restRight[rest++] = 0.5f * (lastRight + right[k]);
            restLeft[rest] = lastLeft = left[k];
            restRight[rest++] = lastRight = right[k];
        }
        int32_t firstRest = before < made_ ? before : made_ + 2 * whole;
        int32_t used = std::clamp(count - firstRest, 0, rest);
        for (int32_t j = 0; j < used; ++j) addOne(firstRest + j, restLeft[j], restRight[j]);
        made_ = rest - used;
        std::copy(restLeft + used, restLeft + rest, madeLeft_);
        std::copy(restRight + used, restRight + rest, madeRight_);
        lastLeft_ = lastLeft;
        lastRight_ = lastRight;
    }

private:
    int32_t made_ = 2;  // as many as the input values waiting fall short of two
    float madeLeft_[2] = {}, madeRight_[2] = {};
    float lastLeft_ = 0.0f, lastRight_ = 0.0f;
};
