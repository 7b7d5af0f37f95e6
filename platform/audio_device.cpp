// The device is an SDL audio device with a callback: SDL's audio thread asks for sound, the
// callback copies it from the queued buffers and reports each buffer it has used up.
#include "platform/audio_device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/sdl_functions.h"

namespace {

// Frames SDL asks for per callback: about 23 ms at 44100 Hz, small enough that a buffer's
// completion is reported soon after it has been taken.
constexpr Uint16 deviceFrames = 1024;

// Room for the whole ring several times over: a writer that gave up waiting may queue a
// buffer that is still queued, and each such entry plays and completes on its own.
constexpr int32_t queueCapacity = 256;

struct QueuedBuffer {
    AudioBuffer* buffer;
    const uint8_t* data;
    uint32_t length;  // as it was when queued
};

// Open, close, pause and resume. Never taken on the device's thread, so that SDL calls that
// wait for the callback can be made while holding it.
std::mutex controlLock;
std::string systemError;  // the audio system's text for the last open failure
// SDL2, loaded by the first open; set while a device is open, and kept after.
const SdlFunctions* sdl = nullptr;

// The queue and the stream state, shared with the device's thread.
std::mutex streamLock;
std::atomic<uint32_t> openDevice{0};  // SDL's id of the open device; 0 = none
std::atomic<bool> pausedByCaller{false};
AudioEventCallback eventCallback = nullptr;
void* eventContext = nullptr;
uint8_t silenceByte = 0;
std::unique_ptr<uint8_t[]> ringMemory;
size_t ringBytes = 0;
QueuedBuffer queue[queueCapacity];
int32_t queueHead = 0;
int32_t queueCount = 0;
uint32_t frontOffset = 0;   // bytes of the front buffer already played
bool expectingSound = false;  // a buffer was queued since the open or the end of a stream
bool dryReported = false;     // the present dry spell has been reported
int32_t sampleBits = 16;      // of the open device

// Volume as a gain in 1/65536: full at 65536.
constexpr int32_t fullGain = 65536;
std::atomic<int32_t> volumeGain{fullGain};
std::atomic<int32_t> volumePercent{100};

// Scales what the device is about to play by the volume; the request is small (a few
// kilobytes), and a full volume leaves it alone.
void applyVolume(Uint8* stream, int length, int32_t bits) {
    int32_t gain = volumeGain.load(std::memory_order_relaxed);
    if (gain >= fullGain) return;
    if (bits == 16) {
        auto* samples = reinterpret_cast<int16_t*>(stream);
        for (int i = 0; i < length / 2; ++i)
            samples[i] = int16_t((int32_t(samples[i]) * gain) >> 16);
    } else {
        for (int i = 0; i < length; ++i)
            stream[i] = Uint8((((int32_t(stream[i]) - 128) * gain) >> 16) + 128);
    }
}

bool isOpen(uint16_t deviceId) { return deviceId != 0 && deviceId == openDevice.load(); }

void dropQueue() {
    queueHead = 0;
    queueCount = 0;
    frontOffset = 0;
}

void SDLCALL feedDevice(void*, Uint8* stream, int length) {
    AudioBuffer* finished[queueCapacity];
    int32_t finishedCount = 0;
    bool ranDry = false;
    AudioEventCallback callback;
    void* context;
    Uint8* const start = stream;
    int32_t bits;
    {
        std::lock_guard<std::mutex> guard(streamLock);
        uint32_t wanted = static_cast<uint32_t>(std::max(length, 0));
        while (queueCount > 0) {
            const QueuedBuffer& front = queue[queueHead];
            uint32_t take = std::min(front.length - frontOffset, wanted);
            std::memcpy(stream, front.data + frontOffset, take);
            stream += take;
            wanted -= take;
            frontOffset += take;
            if (frontOffset < front.length) break;  // the request is met inside this buffer
            finished[finishedCount++] = front.buffer;
            queueHead = (queueHead + 1) % queueCapacity;
            --queueCount;
            frontOffset = 0;
        }
        if (wanted > 0) {
            std::memset(stream, silenceByte, wanted);
            if (expectingSound && !dryReported) ranDry = dryReported = true;
        }
        callback = eventCallback;
        context = eventContext;
        bits = sampleBits;
    }
    applyVolume(start, length, bits);
    if (!callback) return;
    for (int32_t i = 0; i < finishedCount; ++i)
        callback(context, 0, finished[i], AudioEventWriteComplete);
    if (ranDry) callback(context, AudioStatusUnderrun, nullptr, AudioEventStreamError);
}

void freeRing() {
    std::lock_guard<std::mutex> guard(streamLock);
    dropQueue();
    ringMemory.reset();
    ringBytes = 0;
}

}  // namespace

int32_t audio_device_open(const AudioFormat& format, uint16_t* deviceId) {
    std::lock_guard<std::mutex> guard(controlLock);
    if (openDevice.load() != 0) return AudioAlreadyOpen;
    if (format.rate <= 0 || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
        (format.channels != 1 && format.channels != 2)) {
        return AudioBadParameter;
    }
    sdl = sdl_functions(systemError);
    if (!sdl) return AudioNoDriver;
    // The program handles its own signals; the audio system must not take Ctrl+C.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        systemError = sdl->GetError();
        return AudioNoDriver;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = format.rate;
    wanted.format = format.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = deviceFrames;
    wanted.callback = feedDevice;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID id = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0 || id > 0xFFFF) {
        systemError = sdl->GetError();
        if (id != 0) sdl->CloseAudioDevice(id);
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return AudioNoDevice;
    }
    {
        std::lock_guard<std::mutex> stream(streamLock);
        eventCallback = nullptr;
        silenceByte = format.bitsPerSample == 8 ? 0x80 : 0x00;
        sampleBits = format.bitsPerSample;
        dropQueue();
        expectingSound = false;
        dryReported = false;
        openDevice.store(id);
        pausedByCaller = false;
    }
    *deviceId = static_cast<uint16_t>(id);
    return AudioOk;
}

int32_t audio_device_setup(uint16_t deviceId, AudioEventCallback callback, void* context) {
    std::lock_guard<std::mutex> guard(controlLock);
    if (!isOpen(deviceId)) return AudioNotOpen;
    {
        std::lock_guard<std::mutex> stream(streamLock);
        eventCallback = callback;
        eventContext = context;
    }
    sdl->PauseAudioDevice(deviceId, 0);
    return AudioOk;
}

int32_t audio_device_allocate(uint16_t deviceId, AudioBuffer* buffers, int32_t count,
                              uint32_t bytesEach) {
    if (!isOpen(deviceId)) return AudioNotOpen;
    if (!buffers || count < 1 || count > queueCapacity || bytesEach == 0) return AudioBadParameter;
    size_t total = static_cast<size_t>(count) * bytesEach;
    std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[total]);
    if (!memory) return AudioOutOfMemory;
    std::lock_guard<std::mutex> guard(streamLock);
    dropQueue();
    ringMemory = std::move(memory);
    ringBytes = total;
    for (int32_t i = 0; i < count; ++i) {
        buffers[i] = {ringMemory.get() + static_cast<size_t>(i) * bytesEach, bytesEach, 0};
    }
    return AudioOk;
}

int32_t audio_device_queue(uint16_t deviceId, AudioBuffer* buffer) {
    std::lock_guard<std::mutex> guard(streamLock);
    if (!isOpen(deviceId)) return AudioNotOpen;
    const uint8_t* ring = ringMemory.get();
    if (!buffer || !ring || buffer->data < ring || buffer->length > buffer->capacity ||
        static_cast<size_t>(buffer->data - ring) + buffer->capacity > ringBytes) {
        return AudioBadParameter;
    }
    if (queueCount == queueCapacity) return AudioQueueFull;
    queue[(queueHead + queueCount) % queueCapacity] = {buffer, buffer->data, buffer->length};
    ++queueCount;
    expectingSound = true;
    dryReported = false;
    return AudioOk;
}

int32_t audio_device_end_stream(uint16_t deviceId) {
    std::lock_guard<std::mutex> guard(streamLock);
    if (!isOpen(deviceId)) return AudioNotOpen;
    expectingSound = false;
    return AudioOk;
}

int32_t audio_device_pause(uint16_t deviceId) {
    std::lock_guard<std::mutex> guard(controlLock);
    if (!isOpen(deviceId)) return AudioNotOpen;
    sdl->PauseAudioDevice(deviceId, 1);
    pausedByCaller = true;
    return AudioOk;
}

int32_t audio_device_resume(uint16_t deviceId) {
    std::lock_guard<std::mutex> guard(controlLock);
    if (!isOpen(deviceId)) return AudioNotOpen;
    pausedByCaller = false;
    sdl->PauseAudioDevice(deviceId, 0);
    return AudioOk;
}

bool audio_device_is_paused(uint16_t deviceId) { return isOpen(deviceId) && pausedByCaller.load(); }

int32_t audio_device_flush(uint16_t deviceId) {
    AudioBuffer* dropped[queueCapacity];
    int32_t droppedCount = 0;
    AudioEventCallback callback;
    void* context;
    {
        std::lock_guard<std::mutex> guard(streamLock);
        if (!isOpen(deviceId)) return AudioNotOpen;
        for (int32_t i = 0; i < queueCount; ++i)
            dropped[droppedCount++] = queue[(queueHead + i) % queueCapacity].buffer;
        dropQueue();
        // Running dry now is what the caller asked for, not an underrun.
        expectingSound = false;
        callback = eventCallback;
        context = eventContext;
    }
    if (callback)
        for (int32_t i = 0; i < droppedCount; ++i)
            callback(context, 0, dropped[i], AudioEventWriteComplete);
    return AudioOk;
}

void audio_device_set_volume(int32_t percent) {
    percent = std::clamp(percent, 0, 100);
    volumePercent = percent;
    volumeGain = percent * fullGain / 100;
}

int32_t audio_device_volume() { return volumePercent.load(); }

int32_t audio_device_free(uint16_t deviceId, AudioBuffer* buffers, int32_t count) {
    if (!isOpen(deviceId)) return AudioNotOpen;
    freeRing();
    for (int32_t i = 0; buffers && i < count; ++i) buffers[i] = {nullptr, 0, 0};
    return AudioOk;
}

int32_t audio_device_close(uint16_t deviceId) {
    std::lock_guard<std::mutex> guard(controlLock);
    if (!isOpen(deviceId)) return AudioNotOpen;
    sdl->CloseAudioDevice(deviceId);  // returns once the callback has stopped for good
    freeRing();
    {
        std::lock_guard<std::mutex> stream(streamLock);
        eventCallback = nullptr;
        openDevice.store(0);
    }
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return AudioOk;
}

void audio_device_error_text(int32_t code, char* text, size_t size) {
    if (!text || size == 0) return;
    std::string detail;
    {
        std::lock_guard<std::mutex> guard(controlLock);
        detail = systemError;
    }
    const char* meaning = "unknown error";
    switch (code) {
        case AudioOk: meaning = "no error"; break;
        case AudioNoDriver: meaning = "the audio system could not start"; break;
        case AudioNoDevice: meaning = "no playback device can be opened"; break;
        case AudioNotOpen: meaning = "the audio device is not open"; break;
        case AudioAlreadyOpen: meaning = "the audio device is already open"; break;
        case AudioBadParameter: meaning = "invalid audio format or buffer"; break;
        case AudioOutOfMemory: meaning = "not enough memory for the audio buffers"; break;
        case AudioQueueFull: meaning = "too many audio buffers queued"; break;
    }
    bool withDetail = (code == AudioNoDriver || code == AudioNoDevice) && !detail.empty();
    if (withDetail) {
        std::snprintf(text, size, "%s (%s)", meaning, detail.c_str());
    } else {
        std::snprintf(text, size, "%s", meaning);
    }
}

std::string audio_system_error() {
    std::lock_guard<std::mutex> guard(controlLock);
    return systemError;
}
