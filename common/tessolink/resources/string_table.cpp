#include "common/tessolink/resources/string_table.h"

namespace tessolink::resources {

extern const standin::StringResource kMessageStrings[];
extern const size_t kMessageStringsCount;

std::span<const standin::StringResource> MessageStrings() { return {kMessageStrings, kMessageStringsCount}; }

void RegisterStringTable(HMODULE module) {
    standin::RegisterStringTable(module, kMessageStrings, kMessageStringsCount);
}

void UnregisterStringTable(HMODULE module) { standin::UnregisterStringTable(module); }

}  // namespace tessolink::resources
