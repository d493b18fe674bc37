// The Target of a Registry policy: "<hive>\<key path>:<value name>", optionally followed by an operator
// and a comparison value ("HKLM\SOFTWARE\Vendor\Agent:Version>=5").
//
// The reading is that of a case-insensitive, unanchored search with two expressions, the comparison form
// first:
//   (HKLM|HKEY_LOCAL_MACHINE|HKCR|HKEY_CLASSES_ROOT|HKCU|HKEY_CURRENT_USER|HKU|HKEY_USERS)\\(.+):(.*)\b(==|=|!=|<=|>=|<>|<|>)(.*)
//   (HKLM|HKEY_LOCAL_MACHINE|HKCR|HKEY_CLASSES_ROOT|HKCU|HKEY_CURRENT_USER|HKU|HKEY_USERS)\\(.+):(.*)
// It is done by hand, in one pass over the text, rather than by a regular-expression engine: the
// gateway's text would otherwise drive a recursive matcher as deep as the text is long.
#pragma once

#include <cstddef>

#include "platform/win32/registry.h"

namespace tessolink::hostcheck {
// Longer Targets are not read at all.
inline constexpr size_t kRegistryTargetMaxLength = 4096;
inline constexpr size_t kRegistryKeyPathBytes = 256;
inline constexpr size_t kRegistryValueNameBytes = 128;
inline constexpr size_t kRegistryValueBytes = 256;

// RegistryCompareOp.
inline constexpr int kRegistryOpInvalid = 0;
inline constexpr int kRegistryOpPresence = 1;
inline constexpr int kRegistryOpEqual = 2;
inline constexpr int kRegistryOpNotEqual = 3;
inline constexpr int kRegistryOpLess = 4;
inline constexpr int kRegistryOpGreater = 5;
inline constexpr int kRegistryOpLessEqual = 6;
inline constexpr int kRegistryOpGreaterEqual = 7;
}  // namespace tessolink::hostcheck

// 1 with the outputs filled when a hive is recognised (key path, value name and value cut to 255, 127 and
// 255 bytes; the operator as RegistryCompareOp, 1 for the form without comparison); 0 otherwise, also for
// a null or over-long Target.
int ParseRegistryTarget(const char* target, HKEY* hive, char keyPath[256], char valueName[128], int* op,
                        char value[256]);
