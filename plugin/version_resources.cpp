/*
 * Keeps the version resources as a fixed table of ids and bytes, found by linear search.
 * version_text cuts a resource at its first zero byte. mime_description splits the three "|" lists
 * and joins entry i of each, building the result once into a static string so the returned pointer
 * stays valid.
 */
#include "plugin/version_resources.h"

#include <cstring>
#include <vector>

namespace {

using namespace std::string_view_literals;

struct Resource {
    int id;
    std::string_view bytes;
};

// The sv literals keep their embedded zero bytes, where a plain C string would end at the first
// one.
const Resource resources[] = {
    {ResourceProductVersion, "\x01\x00\x00\x00\x00\x00\x01\x00"sv},
    {ResourceMimeTypes, "audio/midi|audio/x-midi|audio/x-mid\0"sv},
    {ResourceTypeNames, "KELVRAN|KELVRAN|KELVRAN\0"sv},
    {ResourceExtensions, "mid,midi|mid,midi|mid,midi\0"sv},
    {ResourceFileDescription,
     "KELVRAN plays the MIDI files of web pages with the KELVRAN player.\0"sv},
    {ResourceProductName, "KELVRAN\0"sv},
    {ResourceCompanyName, "Vorlagh\0"sv},
    {ResourceFileVersion, "\x01\x00\x00\x00\x00\x00\x01\x00"sv},
    {ResourceInternalName, "NPKELVRA\0"sv},
    {ResourceLegalNotice,
     "Free software: you may pass it on and change it under the terms of its licence.\0"sv},
    {ResourceFileName, "NPKELVRA.DLL\0"sv},
};

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> entries;
    size_t start = 0;
    for (;;) {
        size_t bar = list.find('|', start);
        // Every piece is kept, empty ones too: "a||b" gives "a", "", "b", and "" gives one empty
        // entry.
        entries.push_back(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return entries;
        start = bar + 1;
    }
}

}  // namespace

std::string_view version_resource(int id) {
    for (const Resource& resource : resources)
        if (resource.id == id) return resource.bytes;
    return {};
}

std::string version_text(int id) {
    std::string_view bytes = version_resource(id);
    // With no zero byte, find gives npos and the whole resource is kept.
    return std::string(bytes.substr(0, bytes.find('\0')));
}

const char* mime_description() {
    static const std::string description = [] {
        std::vector<std::string> types = splitList(version_text(ResourceMimeTypes));
        std::vector<std::string> names = splitList(version_text(ResourceTypeNames));
        std::vector<std::string> extensions = splitList(version_text(ResourceExtensions));
        std::string text;
        for (size_t i = 0; i < types.size(); ++i) {
            if (i > 0) text += ';';
            // Entry 0 gives "audio/midi:mid,midi:KELVRAN"; a list shorter than the types leaves
            // that field empty.
            text += types[i] + ':' + (i < extensions.size() ? extensions[i] : "") + ':' +
                    (i < names.size() ? names[i] : "");
        }
        return text;
    }();
    return description.c_str();
}
