// The Ollama release for Linux: its published checksum list and the
// unpacking of its archive (a gzip'd or zstd'd tar) through the program's
// one extractor. Only plain files, folders and links whose names and targets
// stay inside the target folder are unpacked: an absolute name, "..", a link
// that points outside, a device or a pipe refuses the whole archive. Runs on
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::OllamaArchive {

// The digest (64 lower-case hexadecimal digits) that a "sha256sum" list
// gives for `fileName` ("<digest>  ./ollama-linux-amd64.tgz"); none when
// the list does not name it.
std::optional<std::string> digestFor(std::string_view list, std::string_view fileName);

// The SHA-256 of a file's content; none when it cannot be read.
std::optional<std::string> fileDigest(const std::string& path);

enum class Failure { unreadable, unsafeEntry, tooLarge, writeFailed, unexpected };

// A release holds a few hundred entries.
inline constexpr uint64_t largestEntryCount = 100'000;

// Unpacks the archive into the existing, empty folder `target`; the
// archive must hold the program "bin/ollama" (else `unexpected`).
std::optional<Failure> unpack(const std::string& archivePath, const std::string& target, int64_t largestTotal = int64_t(16) << 30);

}
