// A playback device fed from a ring of buffers that the device allocates. The caller fills a
// buffer, queues it, and learns through an event callback, on the device's own thread, when
// the device has taken all of it; it also learns when the device ran dry (an underrun). One
// device may be open at a time. Every call returns 0 or one of the AudioError codes.
//
// Underruns: the device reports one when it needs sound and finds nothing queued, once per dry
// spell (queueing a buffer ends the spell), never before the first buffer of a stream was
// queued, and never after audio_device_end_stream, which says that running dry is expected
// because the song is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum AudioError : int32_t {
    AudioOk = 0,
    AudioNoDriver = 1,       // the audio system could not start
    AudioNoDevice = 2,       // no playback device could be opened in the format
    AudioNotOpen = 3,        // no device with this id is open
    AudioAlreadyOpen = 4,    // a device is open already
    AudioBadParameter = 5,   // format, count, size or buffer not acceptable
    AudioOutOfMemory = 6,    // the buffers could not be allocated
    AudioQueueFull = 7,      // too many buffers queued
};

// Bits of an event's flags, and the statuses that come with AudioEventStreamError.
constexpr uint32_t AudioEventWriteComplete = 0x02;
constexpr uint32_t AudioEventStreamError = 0x80;
constexpr uint32_t AudioStatusOverrun = 5626;
constexpr uint32_t AudioStatusUnderrun = 5627;

struct AudioFormat {
    int32_t rate;           // frames per second
    int32_t bitsPerSample;  // 16: signed, least significant byte first; 8: unsigned
    int32_t channels;       // 1, or 2 interleaved left then right
};

// One buffer of the ring. `data` and `capacity` are set by audio_device_allocate; the caller
// sets `length` (bytes to play, at most `capacity`) before queueing it.
struct AudioBuffer {
    uint8_t* data;
    uint32_t capacity;
    uint32_t length;
};

// Called on the device's thread with the context given to audio_device_setup: (0, buffer,
// AudioEventWriteComplete) once for every queued buffer when the device has taken all of it,
// in queue order; (AudioStatusUnderrun, null, AudioEventStreamError) when it ran dry. The
// return value is ignored.
using AudioEventCallback = int32_t (*)(void* context, uint32_t status, AudioBuffer* buffer,
                                       uint32_t flags);

// Opens the playback device in `format`, paused; stores its id (never 0) in *deviceId.
int32_t audio_device_open(const AudioFormat& format, uint16_t* deviceId);
// Sets the event callback with its context and starts the device (it plays silence until
// buffers arrive).
int32_t audio_device_setup(uint16_t deviceId, AudioEventCallback callback, void* context);
// Allocates `count` buffers of `bytesEach` bytes and describes them in buffers[0..count).
int32_t audio_device_allocate(uint16_t deviceId, AudioBuffer* buffers, int32_t count,
                              uint32_t bytesEach);
// Queues `length` bytes of one allocated buffer. The device keeps the length given now; the
// bytes are read when played, so the caller must not refill a buffer before its completion.
int32_t audio_device_queue(uint16_t deviceId, AudioBuffer* buffer);
// No more buffers are coming for now: running dry after the queued ones is no underrun. The
// next queued buffer starts a new stream.
int32_t audio_device_end_stream(uint16_t deviceId);
// Stops and restarts playing; nothing is lost, no events arrive while paused.
int32_t audio_device_pause(uint16_t deviceId);
int32_t audio_device_resume(uint16_t deviceId);
// Whether the open device with this id is paused by audio_device_pause.
bool audio_device_is_paused(uint16_t deviceId);
// Drops what is queued and not yet played, the buffer being played included; each dropped
// buffer is reported (on the calling thread) as if it had been played, so that a caller
// counting its queued buffers is back at none. Playing goes on with what is queued next.
int32_t audio_device_flush(uint16_t deviceId);
// The loudness of what every device plays from now on, in percent of the queued samples
// (0 to 100; outside that range it is brought into it). It holds for the whole process, also
// for devices opened later, and is heard within one request of the device (about 23 ms).
void audio_device_set_volume(int32_t percent);
int32_t audio_device_volume();
// Drops whatever is still queued (without events) and frees the buffers of the ring.
int32_t audio_device_free(uint16_t deviceId, AudioBuffer* buffers, int32_t count);
// Stops the device and closes it; frees the ring if that was not done.
int32_t audio_device_close(uint16_t deviceId);

// Text of an error code, with the audio system's own explanation where it gave one; at most
// size - 1 characters.
void audio_device_error_text(int32_t code, char* text, size_t size);

// The audio system's own text for the last failure to start it or open a device (such as
// "ALSA: Couldn't open audio device: No such file or directory"); empty when there was none.
std::string audio_system_error();
