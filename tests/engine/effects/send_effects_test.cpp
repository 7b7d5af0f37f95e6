// The send effects as the song loop uses them, on the mix buffer's 32-bit values: a mix that
// sent nothing stays exactly as it was, also once earlier tails have ended; a steady sound
// sent to the reverberation comes back about 10 dB below it; the result does not depend on
// how the blocks are cut (the effects run at half the rate, in pairs of frames); a mono mix
// gets the mean of the two sides; and neither the effects nor the limiter allocate while
// blocks go through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/effects/peak_limiter.h"
#include "engine/effects/send_effects.h"

namespace {

std::atomic<int64_t> allocations{0};

constexpr int32_t Rate = 44100;
constexpr int32_t Block = 4096;

std::vector<int32_t> values(int32_t count, int32_t amplitude, uint32_t seed) {
    std::vector<int32_t> out(static_cast<size_t>(count));
    for (auto& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = (int32_t(seed) >> 4) % amplitude;
    }
    return out;
}

// Send effects for 44100 Hz and `channels` values per mix frame (they are too large for the
// stack).
std::unique_ptr<SendEffects> effectsFor(int32_t channels) {
    auto effects = std::make_unique<SendEffects>();
    effects->configure(Rate, channels);
    return effects;
}

}  // namespace

// Counts every allocation of the test program; the deletes free what malloc gave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

TEST(SendEffects, LeaveAMixThatSentNothingExactlyAsItWas) {
    auto effects = effectsFor(2);
    std::vector<int32_t> sends = values(2 * Block, 1 << 24, 1);
    std::vector<int32_t> mix = values(2 * Block, 1 << 27, 2), dry = mix;
    effects->process(mix.data(), sends.data(), false, false, Block);
    EXPECT_EQ(mix, dry);

    // Something sent: the mix changes, and keeps changing while the tails last.
    effects->process(mix.data(), sends.data(), true, true, Block);
    EXPECT_NE(mix, dry);
    mix = dry;
    effects->process(mix.data(), sends.data(), false, false, Block);
    EXPECT_NE(mix, dry);
    // Once they have ended, exactly as it was again.
    for (int32_t i = 0; i < 8 * Rate / Block; ++i)
        effects->process(mix.data(), sends.data(), false, false, Block);
    EXPECT_TRUE(effects->idle());
    mix = dry;
    effects->process(mix.data(), sends.data(), false, false, Block);
    EXPECT_EQ(mix, dry);
}

// Sent to the reverberation alone, with most of its energy below 2 kHz as music has it.
TEST(SendEffects, ReturnASteadySoundAboutTenDecibelsBelowItFromTheReverberation) {
    auto effects = effectsFor(2);
    const int32_t frames = 3 * Rate;
    std::vector<int32_t> sends = values(2 * frames, 1 << 24, 6);
    double low = 0, dry = 0;
    for (int32_t i = 0; i < frames; ++i) {
        low += 0.25 * (sends[size_t(2 * i)] - low);
        sends[size_t(2 * i)] = int32_t(low);
        if (i >= 2 * Rate) dry += low * low;
    }
    std::vector<int32_t> mix(size_t(2 * frames), 0);
    for (int32_t done = 0; done < frames; done += Block) {
        int32_t n = std::min(Block, frames - done);
        effects->process(mix.data() + 2 * done, sends.data() + 2 * done, true, false, n);
    }
    double wet = 0;
    for (int32_t i = 2 * Rate; i < frames; ++i)
        wet += double(mix[size_t(2 * i)]) * mix[size_t(2 * i)];
    EXPECT_NEAR(10 * std::log10(wet / dry), -10.0, 1.5);
}

// With the reverberation at a quarter of the rate (44100 Hz), both effects at half the rate
// (22050 Hz) and at the full rate (11025 Hz); stereo and mono; with different sends to the
// two effects, and with the same share of the mix sent to both.
TEST(SendEffects, GiveTheSameOutputHoweverTheBlocksAreCut) {
    const int32_t frames = 20000;
    std::vector<int32_t> sends = values(2 * frames, 1 << 26, 7);
    std::vector<int32_t> dry = values(2 * frames, 1 << 26, 9);
    for (int32_t rate : {Rate, 22050, 11025})
        for (int32_t channels : {2, 1})
            for (bool fromMix : {false, true}) {
                auto render = [&](int32_t block) {
                    auto effects = std::make_unique<SendEffects>();
                    effects->configure(rate, channels);
                    std::vector<int32_t> mix(dry.begin(), dry.begin() + channels * frames);
                    for (int32_t done = 0; done < frames; done += block) {
                        int32_t n = std::min(block, frames - done);
                        int32_t* at = mix.data() + channels * done;
                        if (fromMix)
                            effects->process(at, sends.data(), false, false, {0.75f, 0.75f}, n);
                        else
                            effects->process(at, sends.data() + 2 * done, true, true, n);
                    }
                    return mix;
                };
                std::vector<int32_t> whole = render(Block);
                for (int32_t block : {333, 1}) {
                    std::vector<int32_t> cut = render(block);
                    auto differs = std::mismatch(cut.begin(), cut.end(), whole.begin());
                    EXPECT_EQ(differs.first, cut.end())
                        << rate << " Hz, " << channels << " channels"
                        << (fromMix ? ", from the mix" : "") << ", blocks of " << block
                        << ": value " << differs.first - cut.begin() << " differs";
                }
            }
}

// Sending a part of the mix itself (the mean of its two sides) is sending that part through the
// send pairs.
TEST(SendEffects, TakeWhatTheMixSendsFromItselfAsTheSameSendWouldBe) {
    auto fromItself = effectsFor(2);
    auto throughPairs = effectsFor(2);
    std::vector<int32_t> dry = values(2 * Block, 1 << 26, 8);
    std::vector<int32_t> sends(2 * Block, 0), none(2 * Block, 0);
    for (int32_t i = 0; i < Block; ++i) {
        double mean = (double(dry[size_t(2 * i)]) + dry[size_t(2 * i + 1)]) / 2;
        sends[size_t(2 * i)] = int32_t(mean * 0.5);    // half to the reverberation
        sends[size_t(2 * i + 1)] = int32_t(mean * 0.25);  // a quarter to the chorus
    }
    for (int32_t block = 0; block < 3; ++block) {
        std::vector<int32_t> a = dry, b = dry;
        fromItself->process(a.data(), none.data(), false, false, {0.5f, 0.25f}, Block);
        throughPairs->process(b.data(), sends.data(), true, true, Block);
        for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 16.0) << "value " << i;
        EXPECT_NE(a, dry);
    }
}

TEST(SendEffects, GiveAMonoMixTheMeanOfTheTwoSides) {
    auto stereo = effectsFor(2);
    auto mono = effectsFor(1);
    std::vector<int32_t> sends = values(2 * Block, 1 << 26, 3);
    std::vector<int32_t> stereoMix(2 * Block, 0), monoMix(Block, 0);
    for (int32_t i = 0; i < 3; ++i) {
        std::fill(stereoMix.begin(), stereoMix.end(), 0);
        std::fill(monoMix.begin(), monoMix.end(), 0);
        stereo->process(stereoMix.data(), sends.data(), true, true, Block);
        mono->process(monoMix.data(), sends.data(), true, true, Block);
    }
    int64_t loudest = 0;
    for (int32_t i = 0; i < Block; ++i) {
        double mean = (double(stereoMix[size_t(2 * i)]) + stereoMix[size_t(2 * i + 1)]) / 2;
        // Within a few steps of the floats' precision (a thousandth of a 16-bit step).
        ASSERT_NEAR(monoMix[size_t(i)], mean, 8.0) << "frame " << i;
        loudest = std::max<int64_t>(loudest, std::abs(monoMix[size_t(i)]));
    }
    EXPECT_GT(loudest, 1 << 20);
}

TEST(SendEffects, AndTheLimiterAllocateNothingPerBlock) {
    auto effects = effectsFor(2);
    auto limiter = std::make_unique<PeakLimiter>();
    limiter->configure(Rate, 2);
    const int32_t lookAhead = limiter->lookAheadFrames();
    std::vector<int32_t> sends = values(2 * (Block + lookAhead), 1 << 28, 4);
    std::vector<int32_t> mix = values(2 * (Block + lookAhead), INT32_MAX, 5);
    int64_t before = allocations;
    for (int32_t i = 0; i < 20; ++i) {
        effects->process(mix.data(), sends.data(), true, i % 2 == 0, Block + lookAhead);
        limiter->process(mix.data(), Block, lookAhead, 1.5);
    }
    EXPECT_EQ(allocations - before, 0);
    EXPECT_FALSE(limiter->atRest());
}
