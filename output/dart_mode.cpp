#include "output/dart_mode.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "output/converters.h"

int32_t dartBufferWaitMs(int32_t rate) {
    if (rate <= 0) return dartWriteWaitMs;
    int64_t twoBuffersMs = (2 * int64_t(dartBlockFrames) * 1000 + rate - 1) / rate;
    return int32_t(std::max<int64_t>(dartWriteWaitMs, twoBuffersMs));
}

void report_unreachable_classes(InterfaceMode& ui, const std::vector<const char*>& classes) {
    for (const char* name : classes)
        ui.message(EngineReport, 2,
                   "Cannot use the priority class \"%s\"; the player thread keeps its priority "
                   "there",
                   name);
}

void DartTuning::setBufferCount(int32_t count) {
    bufferCount = count;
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

// The device's own thread reports its dropouts: straight to standard error, as one write, so
// that it never races the interface of the thread that plays.
void writeDeviceLine(const char* line) { std::fprintf(stderr, "%s\n", line); }

void reportDeviceError(OutputMode& mode, int32_t code) {
    char text[100];
    audio_device_error_text(code, text, sizeof text);
    mode.report(0, "Sound card: %s", text);
}

int32_t deviceEvent(void* mode, uint32_t status, AudioBuffer* buffer, uint32_t flags) {
    return static_cast<DartMode*>(mode)->mixerEvent(status, buffer, flags);
}

}  // namespace

DartMode::DartMode()
    : OutputMode(44100, EncodingSigned | Encoding16Bit, "sound card", 'd', "") {}

DartMode::~DartMode() {
    if (deviceId.load() != 0) close();
}

int32_t DartMode::open() {
    encoding &= ~(EncodingULaw | EncodingByteSwap);
    encoding = (encoding & Encoding16Bit) ? (encoding | EncodingSigned) : (encoding & ~EncodingSigned);

    bufferFreed.reset();
    bufferFreed.post();
    buffersQueued = 0;
    nextBuffer = 0;
    int32_t count = tuning.bufferCount;
    ringSize = std::clamp(count, 1, maxDartBuffers);
    tuning.setBufferCount(count);
    wakeThreshold = tuning.midWaterMark.load();
    playerThreadId = current_thread_id();
    reportDropouts = ui && ui->verbosity >= 2;
    if (ui) report_unreachable_classes(*ui, unreachable_classes_to_report());

    int32_t channels = (encoding & EncodingMono) ? 1 : 2;
    int32_t bytesPerSample = (encoding & Encoding16Bit) ? 2 : 1;
    AudioFormat format{rate, 8 * bytesPerSample, channels};
    uint16_t id = 0;
    int32_t result = audio_device_open(format, &id);
    if (result != 0) return -1;
    report(2, "Sound card: %d Hz, %d-bit, %s", rate, 8 * bytesPerSample,
           channels == 1 ? "mono" : "stereo");
    deviceId = id;

    // Without a ring the mode stays open and drops what it is given.
    result = audio_device_setup(id, deviceEvent, this);
    if (result == 0) {
        uint32_t bytesEach = static_cast<uint32_t>(dartBlockFrames * channels * bytesPerSample);
        result = audio_device_allocate(id, mixBuffers, ringSize, bytesEach);
    }
    if (result != 0) reportDeviceError(*this, result);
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
bool DartMode::waitForRoom() {
    if (buffersQueued.load() < ringSize) return true;
    const milliseconds patience(dartBufferWaitMs(rate));
    Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        bufferFreed.reset();
        if (buffersQueued.load() < ringSize) return true;
        if (ui && ui->commandPending()) return false;
        if (audio_device_is_paused(deviceId)) {
            bufferFreed.wait(commandPollMs);
            deadline = Clock::now() + patience;
            continue;
        }
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return true;
        bufferFreed.wait(static_cast<int32_t>(std::min<int64_t>(left, commandPollMs)));
    }
}

void DartMode::write(int32_t* buffer, int32_t frames) {
    if (!buffer || frames <= 0 || deviceId.load() == 0 || ringSize < 1 ||
        !mixBuffers[nextBuffer].data) {
        return;
    }
    if (!waitForRoom()) return;

    int32_t count = valuesPerBlock(*this, frames);
    uint32_t bytes;
    if (encoding & Encoding16Bit) {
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
    if (audio_device_queue(deviceId, &target) != 0) buffersQueued.fetch_sub(1);
    if (++nextBuffer >= ringSize) nextBuffer = 0;
}

void DartMode::lowerWakeThreshold() {
    wakeThreshold = drainedWakeThreshold;
    if (uint16_t id = deviceId.load()) audio_device_end_stream(id);
}

void DartMode::drain() { lowerWakeThreshold(); }

// Playback is cut short (Stop, Next, Prev, Restart): what is queued is dropped, so that the
// next sound is heard at once and not after the whole ring has played out.
void DartMode::discard() {
    if (uint16_t id = deviceId.load()) audio_device_flush(id);
    lowerWakeThreshold();
}

// Waits for the queued buffers to be played. A paused device plays none: what it holds is
// dropped with the ring instead, so that a Stop while paused is silent at once and the song
// does not come back. A device that returns nothing for dartBufferWaitMs is given up on.
void DartMode::waitForQueuedBuffers() {
    int32_t last = buffersQueued.load();
    if (last <= 0) return;
    const milliseconds patience(dartBufferWaitMs(rate));
    Clock::time_point lastChange = Clock::now();
    while (buffersQueued.load() > 0) {
        if (audio_device_is_paused(deviceId.load())) return;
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

void DartMode::close() {
    set_thread_priority(PriorityRegular, -maxPriorityDelta, playerThreadId);
    waitForQueuedBuffers();
    uint16_t id = deviceId.load();
    if (id == 0) return;
    int32_t result = audio_device_free(id, mixBuffers, ringSize);
    if (result != 0) reportDeviceError(*this, result);
    result = audio_device_close(id);
    if (result != 0) reportDeviceError(*this, result);
    deviceId = 0;
    buffersQueued = 0;  // whatever was left died with the device
    bufferFreed.reset();
}

int32_t DartMode::mixerEvent(uint32_t status, AudioBuffer*, uint32_t flags) {
    if (flags & AudioEventStreamError) {
        const char* line = status == AudioStatusOverrun    ? "Sound card: overrun"
                           : status == AudioStatusUnderrun ? "Sound card: underrun"
                                                           : nullptr;
        if (line) {
            set_thread_priority(PriorityRegular, -maxPriorityDelta, playerThreadId);
            if (reportDropouts) writeDeviceLine(line);
        }
    }
    if (flags & AudioEventWriteComplete) {
        int32_t queued = buffersQueued.fetch_sub(1) - 1;
        // An empty ring always wakes the writer: with a buffer count of 1 or less the
        // threshold is 0 and would never be passed.
        if (queued < std::max(wakeThreshold.load(), 1)) {
            wakeThreshold = tuning.midWaterMark.load();
            bufferFreed.post();
        }
        int32_t low = tuning.lowWaterMark, mid = tuning.midWaterMark, high = tuning.highWaterMark;
        int32_t row = -1;
        if (queued >= 0 && queued <= low) {
            row = RowTimeCritical;
        } else if (queued > low && queued <= mid) {
            row = RowHighPriority;
        } else if (queued > mid && queued <= high) {
            row = RowNormalPriority;
        } else if (queued > high && queued <= tuning.bufferCount.load()) {
            row = RowIdleTime;
        }
        if (row >= 0) {
            int32_t delta = row <= RowHighPriority ? -maxPriorityDelta : maxPriorityDelta;
            set_thread_priority(tuning.priorityRowClass[row], delta, playerThreadId);
        }
    }
    return 0;
}
