/*
 * Walks the value with a writer that fills a string buffer, then copies it out; a refused value
 * gives empty text.
 */
#include "common/tessolink/runtime/json_text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

std::string JsonValueToString(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer(nullptr, 256);
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer, nullptr, 32);
    if (!value.Accept(writer)) return {};
    return std::string(buffer.GetString(), buffer.GetSize());
}
