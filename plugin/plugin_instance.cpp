#include "plugin/plugin_instance.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/hand_off_protocol.h"
#include "plugin/panel.h"
#include "plugin/player_hand_off.h"
#include "plugin/player_location.h"

BrowserFunctions* browserFunctions = nullptr;
const char* const DownloadErrorTitle = "KELVRAN Plugin Download Error";

namespace {

PluginInstance* instanceOf(PluginHandle* instance) {
    return instance ? static_cast<PluginInstance*>(instance->pluginData) : nullptr;
}

void* browserAlloc(uint32_t size) {
    return browserFunctions && browserFunctions->memAlloc ? browserFunctions->memAlloc(size) : nullptr;
}

void browserFree(void* block) {
    if (block && browserFunctions && browserFunctions->memFree) browserFunctions->memFree(block);
}

void detachPanel(PluginInstance& record) {
    delete record.panel;
    record.panel = nullptr;
}

// A page may send any amount, with a length announced or not: what goes beyond the bound is
// not written, and the download is not stored.
void reportTooLarge(const char* url) {
    hand_off_message(std::string("The download") + (url ? std::string(" of ") + url : std::string()) +
                         " is larger than " + MaxDownloadSizeText + ": it was not stored.",
                     DownloadErrorTitle);
}

void attachPanel(PluginInstance& record, PluginWindow* window) {
    record.panel = attach_panel(&record, record.panelWindow, static_cast<int>(window->width),
                                static_cast<int>(window->height));
}

// The saved data an instance created without any leaves behind: the text and its length, or
// length 0 and no buffer when the browser has no memory for the text.
PluginSavedData* makeSavedData() {
    auto* saved = static_cast<PluginSavedData*>(browserAlloc(sizeof(PluginSavedData)));
    if (!saved) return nullptr;
    saved->length = 0;
    saved->buffer = nullptr;
    size_t size = std::strlen(SavedDataText) + 1;
    if (void* buffer = browserAlloc(static_cast<uint32_t>(size))) {
        std::memcpy(buffer, SavedDataText, size);
        saved->buffer = buffer;
        saved->length = static_cast<int32_t>(size);
    }
    return saved;
}

}  // namespace

void fill_plugin_functions(PluginFunctions* functions) {
    functions->version = PluginApiVersion;
    functions->newInstance = new_instance;
    functions->destroyInstance = destroy_instance;
    functions->setWindow = set_window;
    functions->newStream = new_stream;
    functions->destroyStream = destroy_stream;
    functions->streamAsFile = stream_as_file;
    functions->writeReady = write_ready;
    functions->write = write_stream;
    functions->print = print_instance;
    functions->event = nullptr;
}

PluginError new_instance(const char*, PluginHandle* instance, uint16_t mode, int16_t, char*[],
                         char*[], PluginSavedData* saved) {
    if (!instance) return PluginInvalidInstance;
    void* memory = browserAlloc(sizeof(PluginInstance));
    if (!memory) return PluginOutOfMemory;
    auto* record = new (memory) PluginInstance;
    record->mode = mode;
    record->savedData = saved;
    instance->pluginData = record;
    find_or_start_player();
    return PluginNoError;
}

PluginError destroy_instance(PluginHandle* instance, PluginSavedData** saved) {
    PluginInstance* record = instanceOf(instance);
    if (!record) return PluginNoError;
    if (record->panelWindow != 0) {
        post_player_command(HandOffPageClosed);
        detachPanel(*record);
    }
    // A stream the browser did not end leaves no partial file behind.
    record->file.discard();
    if (!record->savedData) record->savedData = makeSavedData();
    if (saved) {
        *saved = record->savedData;
    } else if (record->savedData) {
        browserFree(record->savedData->buffer);
        browserFree(record->savedData);
    }
    record->~PluginInstance();
    browserFree(record);
    instance->pluginData = nullptr;
    return PluginNoError;
}

PluginError set_window(PluginHandle* instance, PluginWindow* window) {
    PluginInstance* record = instanceOf(instance);
    if (!record) return PluginInvalidInstance;
    uintptr_t handle = window ? reinterpret_cast<uintptr_t>(window->window) : 0;
    if (record->panelWindow == 0 && handle != 0) {
        record->window = window;
        record->panelWindow = handle;
        attachPanel(*record, window);
    } else if (handle != 0 && handle == record->panelWindow) {
        // The same window, perhaps of a new size: the panel keeps filling it.
        record->window = window;
        if (record->panel) record->panel->resize(static_cast<int>(window->width),
                                                 static_cast<int>(window->height));
    } else if (handle != record->panelWindow) {
        record->window = window;
        detachPanel(*record);
        record->panelWindow = handle;
        if (handle != 0) attachPanel(*record, window);
    }
    return PluginNoError;
}

PluginError new_stream(PluginHandle* instance, const char*, PluginStream* stream, uint8_t,
                       uint16_t* streamType) {
    PluginInstance* record = instanceOf(instance);
    if (!record) return PluginInvalidInstance;
    if (streamType) *streamType = StreamAsFile;
    record->stream = stream;
    record->streamFailed = false;
    std::string name;
    std::string error;
    // A name that is not safe, or a file that cannot be made, ends here with error 2; the
    // browser then ends the stream, and its end hands nothing off. A page's bad name is not
    // the user's business; a downloads folder that cannot be used is.
    if (!stream || !download_name_from_url(stream->url, &name)) return PluginInvalidInstance;
    if (stream->end > MaxDownloadBytes) {
        reportTooLarge(stream->url);
        return PluginInvalidInstance;
    }
    // A file the player could not take is not downloaded at all.
    std::string problem = hand_off_path_problem(downloads_folder_path(), name);
    if (!problem.empty()) {
        hand_off_message("The download cannot be stored: " + problem + ".", DownloadErrorTitle);
        return PluginInvalidInstance;
    }
    if (!record->file.open(name, &error)) {
        hand_off_message("The download cannot be stored: " + error, DownloadErrorTitle);
        return PluginInvalidInstance;
    }
    return PluginNoError;
}

int32_t write_ready(PluginHandle* instance, PluginStream*) {
    if (!instanceOf(instance)) return PluginInvalidInstance;
    return WriteReadyAmount;
}

int32_t write_stream(PluginHandle* instance, PluginStream*, int32_t, int32_t length, void* buffer) {
    PluginInstance* record = instanceOf(instance);
    if (!record) return PluginInvalidInstance;
    int32_t count = std::min(length, WriteReadyAmount);
    if (count <= 0) return 0;
    // A write that fails spoils the download; the browser learns it from the negative count.
    if (!record->file.write(buffer, static_cast<size_t>(count))) {
        if (!record->streamFailed && record->file.too_large())
            reportTooLarge(record->stream ? record->stream->url : nullptr);
        record->streamFailed = true;
        return -1;
    }
    return count;
}

PluginError destroy_stream(PluginHandle* instance, PluginStream*, StreamReason reason) {
    PluginInstance* record = instanceOf(instance);
    if (!record) return PluginInvalidInstance;
    record->stream = nullptr;
    bool hadFile = record->file.is_open();
    bool stored = false;
    if (reason == StreamNetworkError || reason == StreamUserBreak || record->streamFailed || !hadFile) {
        record->file.discard();
        record->skipNextPlay = 1;
    } else {
        if (reason == StreamDone) record->skipNextPlay = 0;
        stored = record->file.finish();
        if (!stored) record->skipNextPlay = 1;
    }
    // Only a stored file is handed to the player; a deleted one would become its current file.
    // The Play that follows it must reach the player before another program's file does.
    std::optional<HandOffLock> handingOff;
    if (stored) {
        handingOff.emplace();
        switch (hand_off_file(record->file.folder(), record->file.name())) {
        case HandOffResult::HandedOff:
            break;
        case HandOffResult::Refused:
            record->file.remove_stored();
            record->skipNextPlay = 1;
            break;
        case HandOffResult::NoPlayer:
        case HandOffResult::NoAnswer:
            record->skipNextPlay = 1;
            break;
        }
    }
    play_request(*record);
    handingOff.reset();
    if (record->panel) record->panel->create_buttons();
    return PluginNoError;
}

void stream_as_file(PluginHandle* instance, PluginStream*, const char*) {
    PluginInstance* record = instanceOf(instance);
    if (record && record->panel) record->panel->update();
}

void print_instance(PluginHandle* instance, PluginPrint* print) {
    PluginInstance* record = instanceOf(instance);
    if (!record || !print) return;
    // Nothing is printed: a full page is declined, an embedded one left blank.
    if (print->mode == InstanceFullPage) print->print.fullPrint.pluginPrinted = 0;
}

void play_request(PluginInstance& instance) {
    if (instance.skipNextPlay) {
        instance.skipNextPlay = 0;
        return;
    }
    post_player_command(HandOffPlay);
}
