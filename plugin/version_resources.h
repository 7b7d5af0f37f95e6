// The plug-in's version resources: what the library handles (MIME types, the names shown for
// them, file extensions) and who made it. Hosts read them through NP_GetMIMEDescription and
// NP_GetValue; each resource keeps its bytes exactly (texts end with their zero byte, lists
// put "|" between entries, one entry per MIME type in the same order).
#pragma once

#include <string>
#include <string_view>

enum VersionResourceId {
    ResourceProductVersion = 1,  // four 16-bit little-endian numbers 1, 0, 0, 1
    ResourceMimeTypes = 2,
    ResourceTypeNames = 3,
    ResourceExtensions = 4,
    ResourceFileDescription = 5,
    ResourceProductName = 6,
    ResourceCompanyName = 7,
    ResourceFileVersion = 8,
    ResourceInternalName = 9,
    ResourceLegalNotice = 10,
    ResourceFileName = 11,
};

// The bytes of a resource (empty for an unknown id).
std::string_view version_resource(int id);
// A text resource without its zero byte.
std::string version_text(int id);

// The MIME types in the form hosts on this platform read: "type:extensions:name" per type,
// ";" between types, built from resources 2, 3 and 4.
const char* mime_description();
