// The sound card output mode (letter d): every block the engine writes goes into the next buffer
// of a ring that the audio device plays from. The device reports each played buffer on its own
// thread (mixerEvent), which frees room in the ring, wakes a writer that waits for room, and
// moves the player thread between four priority classes by how many buffers are still queued:
// high while the device is close to running dry, low while the ring is nearly full.
//
// Playback cut short (discard: Stop, Next, Prev, Restart) drops what the ring holds, so that
// the next sound is heard at once; a writer waiting for room goes on as soon as a play command
// is pending.
//
// The player window writes the mode's tuning while the device plays (it takes effect at the
// next played buffer) and pauses and resumes playback with audio_device_pause(deviceId) and
// audio_device_resume(deviceId).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "output/output_mode.h"
#include "platform/audio_device.h"
#include "platform/event_semaphore.h"
#include "platform/thread_priority.h"

// The ring holds at most this many buffers of one engine block (4096 frames) each.
constexpr int32_t maxDartBuffers = 50;
constexpr int32_t dartBlockFrames = 4096;
// How long a writer that finds the ring full waits for a played buffer before it goes on, and
// how long close waits for the next played buffer before it gives up: at least
// dartWriteWaitMs, and at low rates, where one buffer plays longer than that, the time two
// buffers take to play (max(3 s, 2 x 4096 frames / rate)).
constexpr int32_t dartWriteWaitMs = 3000;
int32_t dartBufferWaitMs(int32_t rate);

// Reports at level 2 that the player thread keeps its priority in each of the classes named
// (platform/thread_priority.h: the classes the process cannot fully use).
void report_unreachable_classes(InterfaceMode& ui, const std::vector<const char*>& classes);

// Rows of the priority table, indexes of DartTuning::priorityRowClass.
enum PriorityRow : int32_t {
    RowTimeCritical = 0,    // 0 <= queued <= lowWaterMark, delta -31
    RowHighPriority = 1,    // lowWaterMark < queued <= midWaterMark, delta -31
    RowNormalPriority = 2,  // midWaterMark < queued <= highWaterMark, delta +31
    RowIdleTime = 3,        // highWaterMark < queued <= bufferCount, delta +31
};

// The tuning of the mode, written by the player window's settings.
struct DartTuning {
    std::atomic<int32_t> bufferCount{maxDartBuffers};  // buffers of the ring at the next open
    std::atomic<int32_t> lowWaterMark{maxDartBuffers / 4};       // bufferCount / 4
    std::atomic<int32_t> midWaterMark{maxDartBuffers / 2};       // bufferCount / 2
    std::atomic<int32_t> highWaterMark{3 * maxDartBuffers / 4};  // 3 * bufferCount / 4
    // PriorityClass per row; 3, 4, 2, 1 at start.
    std::atomic<int32_t> priorityRowClass[4] = {PriorityTimeCritical, PriorityForegroundServer,
                                                PriorityRegular, PriorityIdleTime};

    // Sets bufferCount and the three water marks derived from it (divisions truncate toward
    // zero).
    void setBufferCount(int32_t count);
};

class DartMode : public OutputMode {
public:
    DartMode();
    ~DartMode() override;

    int32_t open() override;
    void close() override;
    void write(int32_t* buffer, int32_t frames) override;
    void drain() override;
    void discard() override;

    // The device's event callback; runs on the device's thread. Returns 0.
    int32_t mixerEvent(uint32_t status, AudioBuffer* buffer, uint32_t flags);

    DartTuning tuning;

    // State of the open device.
    int32_t ringSize = 0;  // buffers in the ring: bufferCount at open, kept in 1..50
    std::atomic<int32_t> buffersQueued{0};  // queued and not yet reported played
    std::atomic<int32_t> wakeThreshold{10};  // a played buffer below this wakes the writer
    int32_t nextBuffer = 0;                  // ring position the next write fills
    EventSemaphore bufferFreed;              // posted when a writer waiting for room may go on
    std::atomic<int32_t> playerThreadId{0};  // thread that opened the device (ThreadId)
    std::atomic<uint16_t> deviceId{0};       // id of the open device; 0 = closed
    // The device's overruns and underruns are told only at the verbose levels (taken from the
    // interface at the open).
    std::atomic<bool> reportDropouts{false};
    AudioBuffer mixBuffers[maxDartBuffers] = {};

private:
    bool waitForRoom();
    void lowerWakeThreshold();
    void waitForQueuedBuffers();
};
