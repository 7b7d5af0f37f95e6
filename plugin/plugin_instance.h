// One plug-in instance: the record the library keeps per instance, and the entries of the
// plug-in's function table that the browser calls for it.
#pragma once

#include <QPointer>

#include <cstdint>

#include "plugin/download_store.h"
#include "plugin/panel.h"
#include "plugin/plugin_api.h"

// Kept in the instance's private pointer; allocated with the browser's allocator.
struct PluginInstance {
    PluginWindow* window = nullptr;      // the description last given to set window
    uintptr_t panelWindow = 0;           // the browser's window of this instance; 0 until then
    uint16_t mode = 0;                   // embedded or full page; kept, not used
    QPointer<Panel> panel;               // the panel drawn in the window (gone with the window)
    PluginStream* stream = nullptr;      // the stream being received
    PluginSavedData* savedData = nullptr;  // given at creation, or made at destruction
    DownloadFile file;                   // the file that receives the stream
    bool streamFailed = false;           // the stream's file could not be written whole
    int32_t skipNextPlay = 0;            // 1: the panel's next play request is dropped
};

// The browser's table, kept by NP_Initialize (null before and after).
extern BrowserFunctions* browserFunctions;

// Fills the plug-in's table with the entries below.
void fill_plugin_functions(PluginFunctions* functions);

// Title of the message shown when a download cannot be stored.
extern const char* const DownloadErrorTitle;

// The text of the saved data an instance leaves when it was created without any.
constexpr const char* SavedDataText = "iUyiwiLtzdmirzCzllHgqeu";
// Write ready's answer: the plug-in takes any amount.
constexpr int32_t WriteReadyAmount = 0x0FFFFFFF;

PluginError new_instance(const char* mimeType, PluginHandle* instance, uint16_t mode,
                         int16_t argumentCount, char* names[], char* values[],
                         PluginSavedData* saved);
PluginError destroy_instance(PluginHandle* instance, PluginSavedData** saved);
PluginError set_window(PluginHandle* instance, PluginWindow* window);
PluginError new_stream(PluginHandle* instance, const char* mimeType, PluginStream* stream,
                       uint8_t seekable, uint16_t* streamType);
PluginError destroy_stream(PluginHandle* instance, PluginStream* stream, StreamReason reason);
void stream_as_file(PluginHandle* instance, PluginStream* stream, const char* fileName);
int32_t write_ready(PluginHandle* instance, PluginStream* stream);
int32_t write_stream(PluginHandle* instance, PluginStream* stream, int32_t offset, int32_t length,
                     void* buffer);
void print_instance(PluginHandle* instance, PluginPrint* print);

// The panel's play request: drops it once after a failed download, else posts Play.
void play_request(PluginInstance& instance);
