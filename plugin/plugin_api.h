// The records and calls through which a web browser and this plug-in library talk: the
// library's exports, the two tables of functions the two sides exchange, and the records the
// calls pass. Written for this library from what it uses; a host program that plays the
// browser's part (plugin/host) uses the same header.
#pragma once

#include <cstddef>
#include <cstdint>

using PluginError = int16_t;
enum : PluginError {
    PluginNoError = 0,
    PluginGenericError = 1,
    PluginInvalidInstance = 2,
    PluginInvalidFunctionTable = 3,
    PluginModuleLoadFailed = 4,
    PluginOutOfMemory = 5,
    PluginInvalidPlugin = 6,
    PluginInvalidPluginDirectory = 7,
    PluginIncompatibleVersion = 8,
};

// Why a stream ended.
using StreamReason = int16_t;
enum : StreamReason {
    StreamDone = 0,
    StreamNetworkError = 1,
    StreamUserBreak = 2,
};

// How the plug-in wants a stream delivered.
enum : uint16_t {
    StreamNormal = 1,
    StreamSeek = 2,
    StreamAsFile = 3,
    StreamAsFileOnly = 4,
};

// How the instance sits in the page.
enum : uint16_t {
    InstanceEmbedded = 1,
    InstanceFullPage = 2,
};

// One plug-in instance as both sides see it: each side keeps its own pointer in it.
struct PluginHandle {
    void* pluginData;
    void* browserData;
};

struct PluginStream {
    void* pluginData;
    void* browserData;
    const char* url;
    uint32_t end;  // length in bytes when known, else 0
    uint32_t lastModified;
    void* notifyData;
};

struct PluginRect {
    uint16_t top, left, bottom, right;
};

// The window given to an instance: on this platform `window` holds the X window id (a
// native window of the host's toolkit).
struct PluginWindow {
    void* window;
    int32_t x, y;  // position in the page
    uint32_t width, height;
    PluginRect clipRect;
    int32_t type;  // 1 = a window of its own
};

// What an instance leaves to the browser when it ends, handed back to the next instance of
// the same page. Allocated with the browser's allocator.
struct PluginSavedData {
    int32_t length;
    void* buffer;
};

struct PluginFullPrint {
    uint8_t pluginPrinted;  // cleared by a plug-in that declines to print
    uint8_t printOne;
    void* platformPrint;
};

struct PluginEmbedPrint {
    PluginWindow window;
    void* platformPrint;
};

struct PluginPrint {
    uint16_t mode;  // InstanceEmbedded or InstanceFullPage
    union {
        PluginFullPrint fullPrint;
        PluginEmbedPrint embedPrint;
    } print;
};

using NewInstanceCall = PluginError (*)(const char* mimeType, PluginHandle* instance, uint16_t mode,
                                        int16_t argumentCount, char* names[], char* values[],
                                        PluginSavedData* saved);
using DestroyInstanceCall = PluginError (*)(PluginHandle* instance, PluginSavedData** saved);
using SetWindowCall = PluginError (*)(PluginHandle* instance, PluginWindow* window);
using NewStreamCall = PluginError (*)(PluginHandle* instance, const char* mimeType,
                                      PluginStream* stream, uint8_t seekable, uint16_t* streamType);
using DestroyStreamCall = PluginError (*)(PluginHandle* instance, PluginStream* stream,
                                          StreamReason reason);
using StreamAsFileCall = void (*)(PluginHandle* instance, PluginStream* stream, const char* fileName);
using WriteReadyCall = int32_t (*)(PluginHandle* instance, PluginStream* stream);
using WriteCall = int32_t (*)(PluginHandle* instance, PluginStream* stream, int32_t offset,
                              int32_t length, void* buffer);
using PrintCall = void (*)(PluginHandle* instance, PluginPrint* print);
using EventCall = int16_t (*)(PluginHandle* instance, void* event);
using UrlNotifyCall = void (*)(PluginHandle* instance, const char* url, StreamReason reason,
                               void* notifyData);

// The plug-in's table, filled by NP_GetEntryPoints. The browser sets `size` to the size of its
// record; the slots up to and including `javaClass` must fit in it.
struct PluginFunctions {
    uint16_t size;
    uint16_t version;
    NewInstanceCall newInstance;
    DestroyInstanceCall destroyInstance;
    SetWindowCall setWindow;
    NewStreamCall newStream;
    DestroyStreamCall destroyStream;
    StreamAsFileCall streamAsFile;
    WriteReadyCall writeReady;
    WriteCall write;
    PrintCall print;
    EventCall event;
    UrlNotifyCall urlNotify;
    void* javaClass;
};
constexpr size_t PluginFunctionsMinimumSize = offsetof(PluginFunctions, javaClass) + sizeof(void*);

using MemAllocCall = void* (*)(uint32_t size);
using MemFreeCall = void (*)(void* block);
using GenericCall = void (*)();

// The browser's table, given to NP_Initialize and kept while the library is initialised. The
// plug-in uses the two memory services only; the slots up to and including `postUrlNotify`
// must fit in `size`. The high byte of `version` is the browser's major version.
struct BrowserFunctions {
    uint16_t size;
    uint16_t version;
    GenericCall getUrl;
    GenericCall postUrl;
    GenericCall requestRead;
    GenericCall newStream;
    GenericCall write;
    GenericCall destroyStream;
    GenericCall status;
    GenericCall userAgent;
    MemAllocCall memAlloc;
    MemFreeCall memFree;
    GenericCall memFlush;
    GenericCall reloadPlugins;
    GenericCall getJavaEnv;
    GenericCall getJavaPeer;
    GenericCall getUrlNotify;
    GenericCall postUrlNotify;
};
constexpr size_t BrowserFunctionsMinimumSize =
    offsetof(BrowserFunctions, postUrlNotify) + sizeof(GenericCall);

// The version this plug-in reports: 0.9.
constexpr uint16_t PluginApiVersion = 9;

// What NP_GetValue answers.
enum PluginVariable : int32_t {
    PluginNameString = 1,
    PluginDescriptionString = 2,
};

// The library's exports, as a host finds them with dlsym.
extern "C" {
using GetEntryPointsExport = PluginError (*)(PluginFunctions* functions);
using InitializeExport = PluginError (*)(BrowserFunctions* functions);
using ShutdownExport = PluginError (*)();
using GetMimeDescriptionExport = const char* (*)();
using GetValueExport = PluginError (*)(void* future, PluginVariable variable, void* value);
}
