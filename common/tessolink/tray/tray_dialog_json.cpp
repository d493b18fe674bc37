/*
 * Turns a finished prompt record into one line of JSON. The numbers and flags go in directly, the
 * texts through AddText, which converts them from UTF-16 to UTF-8. RapidJSON writes members in the
 * order they were added, so the order of the calls is the order in the output.
 */
#include "common/tessolink/tray/tray_dialog_json.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/tessolink/runtime/string_convert.h"

namespace tessolink::tray {

namespace {

void AddText(rapidjson::Document& document, const char* key, const char16_t (&field)[kTrayDialogTextUnits]) {
    std::string utf8 = WStringToUtf8String(RecordText(field));
    // Copied into the document's allocator, because the local string is gone before the document
    // is written.
    rapidjson::Value value(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()), document.GetAllocator());
    // The key is only referenced, so it must outlive the document; string literals do.
    document.AddMember(rapidjson::StringRef(key), value, document.GetAllocator());
}

}  // namespace

std::string TrayDialogRequestJson(DWORD message, const TrayDialogRequest& record) {
    rapidjson::Document document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    // Written in decimal: message 0x675 appears as 1653.
    document.AddMember("dwMsg", rapidjson::Value(static_cast<unsigned>(message)), allocator);
    // Flags become JSON true or false, so a nonzero value other than 1 is not passed on as a
    // number.
    document.AddMember("bAuthPrompt", rapidjson::Value(record.bAuthPrompt != 0), allocator);
    document.AddMember("bCertPrompt", rapidjson::Value(record.bCertPrompt != 0), allocator);
    document.AddMember("bNeedToken", rapidjson::Value(record.bNeedToken != 0), allocator);
    document.AddMember("bPolicyServer", rapidjson::Value(record.bPolicyServer != 0), allocator);
    document.AddMember("bSavePwd", rapidjson::Value(record.bSavePwd != 0), allocator);
    document.AddMember("dwVpnType", rapidjson::Value(static_cast<unsigned>(record.dwVpnType)), allocator);
    AddText(document, "szCertificate", record.szCertificate);
    AddText(document, "szConnectionName", record.szConnectionName);
    AddText(document, "szMessage", record.szMessage);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace tessolink::tray
