// Where an extension's files and data live for the runtime: the address of
// its pages ("vantrel-extension://<host>/…"), the one safe way from such an
// address to a file inside its folder, the files pages may load, its data
// folder beside (not inside) its installed copy, and its context
// identifier. GTK-free.
#pragma once

#include "extensions/ExtensionManifest.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class Url;

inline constexpr const char* extensionScheme = "vantrel-extension";

// The host of an extension's pages: a store id as it is (32 letters a to
// p); any other id (a developer folder's, which may hold blanks or capitals)
// as 32 such letters made from its SHA-256, stable from run to run.
std::string extensionURLHost(const std::string& id);
// "vantrel-extension://<host>/"
std::string extensionBaseURL(const std::string& id);
// An extension-relative path ("popup.html", "/a/b.js?x") as a full address
// of the extension; an absolute address is kept.
std::string extensionResourceURL(const std::string& id, std::string_view path);

// "studio.quilm.vantrel.ext." + the id, every blank as "-".
std::string extensionContextIdentifier(const std::string& id);

// The file an address path names inside the extension's folder: the path
// percent-decoded and taken component by component ("." skipped, ".." and a
// NUL refused), then resolved with every link and checked to lie inside the
// folder's canonical form, as a regular file. None otherwise.
std::optional<std::string> resolveExtensionResource(const std::string& folder, std::string_view path);

// Whether a path an extension gives for one of its pages is its own: a path
// inside it ("panel.html", "/views/panel.html?x"), never an address of
// another scheme or site, nor one that climbs out of its folder.
bool isOwnPagePath(const std::string& path);

// The content type of a served file, by its name.
std::string extensionResourceType(std::string_view path);

// Whether a page at `pageURL` (not an extension page) may load the
// resource at `path`: listed in "web_accessible_resources" for that page.
bool isWebAccessible(const ExtensionManifest& manifest, std::string_view path, const std::optional<Url>& pageURL);

// "ExtensionData/<id>" of the profile's data folder: the extension's
// storage, kept apart from "Extensions/<id>", which a reinstall replaces.
std::string extensionDataFolder(const std::string& dataFolder, const std::string& id);

}
