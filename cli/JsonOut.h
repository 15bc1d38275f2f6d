// JSON output of list and info (through nlohmann::json, never by hand).
#pragma once

#include "KestroUnZip.h"

#include <nlohmann/json.hpp>

#include <string>

namespace movrel::cli {

// Puts text under key. JSON strings hold Unicode only, so text that is not
// UTF-8 goes in with U+FFFD for its bad bytes, and its exact bytes also go
// under key + "_hex" (two lower-case hex digits a byte).
void PutText(nlohmann::json& object, const std::string& key, const std::string& text);

// One entry: the fields of list --tsv, with the entry comment when there is one.
nlohmann::json EntryJson(TKestroUnZip& zip, int index);

// The document on standard output, followed by a newline.
void PrintJson(const nlohmann::json& document);

// "YYYY-MM-DD HH:MM:SS" of the stored MS-DOS fields as they are.
std::string DosDateTimeText(uint32_t dos);

}  // namespace movrel::cli
