// The key-material setting: the library's fixed tables (mask tables, fixed entropies, key data) that every
// process of every machine must share. They are keys, so they are data rather than code: one machine-wide
// setting, "key_material.txt" in the machine's application data (runtime/machine_setting.h; one
// "name=hex" entry a line), readable by every local account; only the account that installs it (an administrator) may write it. When the file is
// missing it is created from the project's shipped default (resources/key_material_default.txt) with an
// atomic create, so two processes starting at once never see a half-written setting. The library itself
// never changes an existing setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessolink::config {

// The entry of the data-key material's 128-byte file mask table.
inline constexpr const char* kFileMaskTableEntry = "file_mask_table";

// The shipped default (generated from the resource file at build time).
extern const unsigned char kKeyMaterialDefault[];
extern const size_t kKeyMaterialDefaultSize;

// The setting's Windows-form path; "" when the machine's application-data folder is not known.
std::u16string KeyMaterialSettingPath();

// Reads one entry of exactly `size` bytes, creating the setting from the default when it does not exist
// yet. False when the setting cannot be created or read, or the entry is missing or of another size;
// `problem` then says why (for the caller's error log line).
bool ReadKeyMaterialEntry(const char* name, size_t size, std::vector<uint8_t>& out, std::string& problem);

}  // namespace tessolink::config
