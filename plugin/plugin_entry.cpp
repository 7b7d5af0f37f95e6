// The library's exports: the entry points a browser calls to load, set up and unload the
// plug-in, and the two queries through which it learns what the plug-in handles.
#include <QApplication>

#include "plugin/download_store.h"
#include "plugin/plugin_api.h"
#include "plugin/plugin_instance.h"
#include "plugin/version_resources.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

PluginFunctions* pluginFunctions = nullptr;

}  // namespace

PLUGIN_EXPORT PluginError NP_GetEntryPoints(PluginFunctions* functions) {
    if (!functions || functions->size < PluginFunctionsMinimumSize) return PluginInvalidFunctionTable;
    fill_plugin_functions(functions);
    pluginFunctions = functions;
    return PluginNoError;
}

PLUGIN_EXPORT PluginError NP_Initialize(BrowserFunctions* functions) {
    if (!functions) return PluginInvalidFunctionTable;
    browserFunctions = functions;
    if ((functions->version >> 8) != 0) return PluginIncompatibleVersion;
    if (functions->size < BrowserFunctionsMinimumSize) return PluginInvalidFunctionTable;
    // The panel and the dialogs are widgets of the host's own application, run by its event
    // loop on the thread that calls the plug-in.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return PluginIncompatibleVersion;
    // A browser killed in the middle of a download leaves its temporary file behind.
    remove_abandoned_downloads();
    return PluginNoError;
}

PLUGIN_EXPORT PluginError NP_Shutdown() {
    browserFunctions = nullptr;
    return PluginNoError;
}

PLUGIN_EXPORT const char* NP_GetMIMEDescription() { return mime_description(); }

PLUGIN_EXPORT PluginError NP_GetValue(void*, PluginVariable variable, void* value) {
    if (!value) return PluginGenericError;
    static const std::string name = version_text(ResourceProductName);
    static const std::string description = version_text(ResourceFileDescription);
    switch (variable) {
    case PluginNameString:
        *static_cast<const char**>(value) = name.c_str();
        return PluginNoError;
    case PluginDescriptionString:
        *static_cast<const char**>(value) = description.c_str();
        return PluginNoError;
    }
    return PluginGenericError;
}
