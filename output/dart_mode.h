// The sound card output mode (`dartMode`, letter d): every block the engine writes goes into
// the next buffer of a ring that the audio device plays from. The device reports each played
// buffer on its own thread (`mixerEvent`), which frees room in the ring, wakes a writer that
// waits for room, and moves the player thread between four priority classes by how many
// buffers are still queued: high while the device is close to running dry, low while the
// ring is nearly full.
//
// Playback cut short (discard: Stop, Next, Prev, Restart) drops what the ring holds, so that
// the next sound is heard at once; a writer waiting for room goes on as soon as a play command
// is pending.
//
// The player window writes the tuning values below while the device plays (they take effect
// at the next played buffer) and pauses and resumes playback with
// audio_device_pause(dartDeviceId) and audio_device_resume(dartDeviceId).
#pragma once

#include <atomic>
#include <cstdint>

#include "output/output_mode.h"
#include "platform/audio_device.h"
#include "platform/event_semaphore.h"

// The ring holds at most this many buffers of one engine block (4096 frames) each.
constexpr int32_t maxDartBuffers = 50;
constexpr int32_t dartBlockFrames = 4096;
// How long a writer that finds the ring full waits for a played buffer before it goes on, and
// how long close waits for the next played buffer before it gives up: at least
// dartWriteWaitMs, and at low rates, where one buffer plays longer than that, the time two
// buffers take to play (max(3 s, 2 x 4096 frames / rate)).
constexpr int32_t dartWriteWaitMs = 3000;
int32_t dartBufferWaitMs(int32_t rate);

// Rows of the priority table, indexes of priorityRowClass.
enum PriorityRow : int32_t {
    RowTimeCritical = 0,    // 0 <= queued <= lowWaterMark, delta -31
    RowHighPriority = 1,    // lowWaterMark < queued <= midWaterMark, delta -31
    RowNormalPriority = 2,  // midWaterMark < queued <= highWaterMark, delta +31
    RowIdleTime = 3,        // highWaterMark < queued <= dartBufferCount, delta +31
};

// Tuning, written by the player window's settings.
extern std::atomic<int32_t> dartBufferCount;  // buffers of the ring at the next open; 50 at start
extern std::atomic<int32_t> lowWaterMark;     // dartBufferCount / 4
extern std::atomic<int32_t> midWaterMark;     // dartBufferCount / 2
extern std::atomic<int32_t> highWaterMark;    // 3 * dartBufferCount / 4
extern std::atomic<int32_t> priorityRowClass[4];  // PriorityClass per row; 3, 4, 2, 1 at start

// Sets dartBufferCount and the three water marks derived from it (divisions truncate toward
// zero).
void setDartBufferCount(int32_t count);

// State of the open device.
extern int32_t ringSize;                   // buffers in the ring: dartBufferCount at open, kept in 1..50
extern std::atomic<int32_t> buffersQueued;  // queued and not yet reported played
extern std::atomic<int32_t> wakeThreshold;  // a played buffer below this wakes the writer
extern int32_t nextBuffer;                 // ring position the next write fills
extern EventSemaphore bufferFreed;         // posted when a writer waiting for room may go on
extern std::atomic<int32_t> playerThreadId;  // thread that opened the device (ThreadId)
extern std::atomic<uint16_t> dartDeviceId;  // id of the open device; 0 = closed
extern AudioBuffer mixBuffers[maxDartBuffers];

// The device's event callback; runs on the device's thread. Returns 0.
int32_t mixerEvent(uint32_t status, AudioBuffer* buffer, uint32_t flags);
