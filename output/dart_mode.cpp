#include "output/dart_mode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/control/control_interface.h"
#include "output/converters.h"
#include "platform/thread_priority.h"

std::atomic<int32_t> dartBufferCount{maxDartBuffers};
std::atomic<int32_t> lowWaterMark{maxDartBuffers / 4};
std::atomic<int32_t> midWaterMark{maxDartBuffers / 2};
std::atomic<int32_t> highWaterMark{3 * maxDartBuffers / 4};
std::atomic<int32_t> priorityRowClass[4] = {PriorityTimeCritical, PriorityForegroundServer,
                                            PriorityRegular, PriorityIdleTime};

int32_t ringSize = 0;
std::atomic<int32_t> buffersQueued{0};
std::atomic<int32_t> wakeThreshold{10};
int32_t nextBuffer = 0;
EventSemaphore bufferFreed;
std::atomic<int32_t> playerThreadId{0};
std::atomic<uint16_t> dartDeviceId{0};
AudioBuffer mixBuffers[maxDartBuffers];

int32_t dartBufferWaitMs(int32_t rate) {
    if (rate <= 0) return dartWriteWaitMs;
    int64_t twoBuffersMs = (2 * int64_t(dartBlockFrames) * 1000 + rate - 1) / rate;
    return int32_t(std::max<int64_t>(dartWriteWaitMs, twoBuffersMs));
}

void setDartBufferCount(int32_t count) {
    dartBufferCount = count;
    lowWaterMark = count / 4;
    midWaterMark = count / 2;
    highWaterMark = static_cast<int32_t>(3 * static_cast<int64_t>(count) / 4);
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After drain and discard the writer is woken only when the device is nearly empty.
constexpr int32_t drainedWakeThreshold = 2;
constexpr int32_t closePollMs = 10;
// How often a writer waiting for room looks for a play command.
constexpr int32_t commandPollMs = 20;

void writeLine(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void reportDeviceError(int32_t code) {
    char text[100];
    audio_device_error_text(code, text, sizeof text);
    std::printf("MMOS/2 error: %s\n", text);
    std::fflush(stdout);
}

int32_t dartOpen() {
    int32_t encoding = dartMode.encoding & ~(EncodingULaw | EncodingByteSwap);
    encoding = (encoding & Encoding16Bit) ? (encoding | EncodingSigned) : (encoding & ~EncodingSigned);
    dartMode.encoding = encoding;

    bufferFreed.reset();
    bufferFreed.post();
    buffersQueued = 0;
    nextBuffer = 0;
    int32_t count = dartBufferCount;
    ringSize = std::clamp(count, 1, maxDartBuffers);
    setDartBufferCount(count);
    wakeThreshold = midWaterMark.load();
    playerThreadId = current_thread_id();
    check_thread_priorities();

    int32_t channels = (encoding & EncodingMono) ? 1 : 2;
    int32_t bytesPerSample = (encoding & Encoding16Bit) ? 2 : 1;
    AudioFormat format{dartMode.rate, 8 * bytesPerSample, channels};
    uint16_t id = 0;
    int32_t result = audio_device_open(format, &id);
    std::printf("Return from MCI_OPEN = %d\n", result);
    std::fflush(stdout);
    if (result != 0) return -1;
    dartDeviceId = id;

    // Without a ring the mode stays open and drops what it is given.
    result = audio_device_setup(id, mixerEvent);
    if (result == 0) {
        uint32_t bytesEach = static_cast<uint32_t>(dartBlockFrames * channels * bytesPerSample);
        result = audio_device_allocate(id, mixBuffers, ringSize, bytesEach);
    }
    if (result != 0) reportDeviceError(result);
    return 0;
}

// Returns true when the ring has room, or after dartBufferWaitMs without it: a device that
// stopped reporting must not hold the engine, so the write goes on. The event is reset before
// the count is looked at, so a post left from earlier (the open, or a played buffer while the
// ring was filling) cannot let the writer past a full ring, and a buffer played between the
// look and the wait still wakes it.
//
// A play command ends the wait (returning false: the block is dropped), so that Stop, Next or
// a new position is carried out at once instead of after one more block has played. A paused
// device is not stuck: it keeps every queued buffer for the resume, so the time paused does
// not count and nothing queued is overwritten.
bool waitForRoom() {
    if (buffersQueued.load() < ringSize) return true;
    const milliseconds patience(dartBufferWaitMs(dartMode.rate));
    Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        bufferFreed.reset();
        if (buffersQueued.load() < ringSize) return true;
        if (pendingCommand.load() != CommandNone) return false;
        if (audio_device_is_paused(dartDeviceId)) {
            bufferFreed.wait(commandPollMs);
            deadline = Clock::now() + patience;
            continue;
        }
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return true;
        bufferFreed.wait(static_cast<int32_t>(std::min<int64_t>(left, commandPollMs)));
    }
}

void dartWrite(int32_t* buffer, int32_t frames) {
    if (!buffer || frames <= 0 || dartDeviceId.load() == 0 || ringSize < 1 ||
        !mixBuffers[nextBuffer].data) {
        return;
    }
    if (!waitForRoom()) return;

    int32_t count = valuesPerBlock(dartMode, frames);
    uint32_t bytes;
    if (dartMode.encoding & Encoding16Bit) {
        toSigned16(buffer, count);
        bytes = 2 * static_cast<uint32_t>(count);
    } else {
        toUnsigned8(buffer, count);
        bytes = static_cast<uint32_t>(count);
    }
    AudioBuffer& target = mixBuffers[nextBuffer];
    target.length = std::min(bytes, target.capacity);
    std::memcpy(target.data, buffer, target.length);

    // Counted before it is queued: the device may report it played at once.
    buffersQueued.fetch_add(1);
    if (audio_device_queue(dartDeviceId, &target) != 0) buffersQueued.fetch_sub(1);
    if (++nextBuffer >= ringSize) nextBuffer = 0;
}

void lowerWakeThreshold() {
    wakeThreshold = drainedWakeThreshold;
    if (uint16_t id = dartDeviceId.load()) audio_device_end_stream(id);
}

// Playback is cut short (Stop, Next, Prev, Restart): what is queued is dropped, so that the
// next sound is heard at once and not after the whole ring has played out.
void dartDiscard() {
    if (uint16_t id = dartDeviceId.load()) audio_device_flush(id);
    lowerWakeThreshold();
}

// Waits for the queued buffers to be played. A paused device plays none: what it holds is
// dropped with the ring instead, so that a Stop while paused is silent at once and the song
// does not come back. A device that returns nothing for dartBufferWaitMs is given up on.
void waitForQueuedBuffers() {
    int32_t last = buffersQueued.load();
    if (last <= 0) return;
    const milliseconds patience(dartBufferWaitMs(dartMode.rate));
    Clock::time_point lastChange = Clock::now();
    while (buffersQueued.load() > 0) {
        if (audio_device_is_paused(dartDeviceId.load())) return;
        std::this_thread::sleep_for(milliseconds(closePollMs));
        int32_t queued = buffersQueued.load();
        if (queued != last) {
            last = queued;
            lastChange = Clock::now();
        } else if (Clock::now() - lastChange >= patience) {
            break;
        }
    }
}

void dartClose() {
    set_thread_priority(PriorityRegular, -maxPriorityDelta, playerThreadId);
    waitForQueuedBuffers();
    uint16_t id = dartDeviceId.load();
    if (id == 0) return;
    int32_t result = audio_device_free(id, mixBuffers, ringSize);
    if (result != 0) reportDeviceError(result);
    result = audio_device_close(id);
    if (result != 0) reportDeviceError(result);
    dartDeviceId = 0;
    buffersQueued = 0;  // whatever was left died with the device
    bufferFreed.reset();
}

}  // namespace

int32_t mixerEvent(uint32_t status, AudioBuffer*, uint32_t flags) {
    if (flags & AudioEventStreamError) {
        const char* line = status == AudioStatusOverrun    ? "DART Overrun"
                           : status == AudioStatusUnderrun ? "DART Underrun"
                                                           : nullptr;
        if (line) {
            set_thread_priority(PriorityRegular, -maxPriorityDelta, playerThreadId);
            writeLine(line);
        }
    }
    if (flags & AudioEventWriteComplete) {
        int32_t queued = buffersQueued.fetch_sub(1) - 1;
        // An empty ring always wakes the writer: with a buffer count of 1 or less the
        // threshold is 0 and would never be passed.
        if (queued < std::max(wakeThreshold.load(), 1)) {
            wakeThreshold = midWaterMark.load();
            bufferFreed.post();
        }
        int32_t low = lowWaterMark, mid = midWaterMark, high = highWaterMark;
        int32_t row = -1;
        if (queued >= 0 && queued <= low) {
            row = RowTimeCritical;
        } else if (queued > low && queued <= mid) {
            row = RowHighPriority;
        } else if (queued > mid && queued <= high) {
            row = RowNormalPriority;
        } else if (queued > high && queued <= dartBufferCount.load()) {
            row = RowIdleTime;
        }
        if (row >= 0) {
            int32_t delta = row <= RowHighPriority ? -maxPriorityDelta : maxPriorityDelta;
            set_thread_priority(priorityRowClass[row], delta, playerThreadId);
        }
    }
    return 0;
}

OutputMode dartMode = {44100, EncodingSigned | Encoding16Bit, -1, "OS/2 DART driver", 'd', "",
                       dartOpen, dartClose, dartWrite, lowerWakeThreshold, dartDiscard};
