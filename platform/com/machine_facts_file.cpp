/*
 * Loads, changes and saves the one JSON facts document, and reads typed values out of its members.
 * Readers call LoadFacts without a lock; writers go through UpdateFacts, which takes the lock,
 * loads, runs the caller's change and replaces the file. The lock must cover the load as well as
 * the write, or two writers could start from the same document and one change would be lost.
 */
#include "platform/com/machine_facts_file.h"

#include <fcntl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/com/machine_facts.h"
#include "platform/win32/root.h"

namespace standin::facts {
namespace {

constexpr const char* kFactsFile = "machine/facts.json";
constexpr const char* kLockFile = "machine/facts.lock";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteDocument(const rapidjson::Document& doc) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    const std::string path = FactsFilePath();
    // The temporary file sits beside the target because rename is atomic only within one file
    // system. The process id separates processes, and the lock held by UpdateFacts separates
    // threads of one process.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(buffer.GetString(), static_cast<std::streamsize>(buffer.GetSize()));
        out.flush();
        // Checked after the flush, so a failed open or a full disk is noticed before the rename
        // and the old facts file stays in place.
        if (!out) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Exclusive lock for the writers' read-modify-write, released by the destructor.
class FactsLock {
public:
    // Locks a separate file, since each write replaces facts.json with a new inode and a lock on
    // the old one would not stop the next writer. If open or flock fails, fd_ ends as -1 and
    // Held() is false.
    FactsLock() : fd_(::open(RootPath(kLockFile, true).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FactsLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }
    FactsLock(const FactsLock&) = delete;
    FactsLock& operator=(const FactsLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

std::string FactsFilePath() {
    return RootPath(kFactsFile, true);
}

bool LoadFacts(rapidjson::Document& doc) {
    const std::string text = ReadWhole(FactsFilePath());
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        doc.SetObject();
        return true;
    }
    doc.Parse(text.c_str(), text.size());
    return !doc.HasParseError() && doc.IsObject();
}

// The change callback must not call another writer such as SetAdapter: that would open the lock
// file again and wait forever for the lock held here.
bool UpdateFacts(const std::function<bool(rapidjson::Document&)>& change) {
    FactsLock lock;
    if (!lock.Held()) {
        return false;
    }
    rapidjson::Document doc;
    if (!LoadFacts(doc) || !change(doc)) {
        return false;
    }
    return WriteDocument(doc);
}

void SetMember(rapidjson::Document& doc, const char* name, rapidjson::Value& value) {
    // Removed first because AddMember does not look for duplicates, and FindMember would go on
    // returning the old value. The passed value is moved into the document and is null afterwards.
    doc.RemoveMember(name);
    doc.AddMember(rapidjson::Value(name, doc.GetAllocator()), value, doc.GetAllocator());
}

std::string MemberText(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

// The number 2147942405, the number -2147024891 and the text "0x80070005" all give -2147024891.
std::optional<int32_t> ResultValue(const rapidjson::Value& value) {
    if (value.IsInt64()) {
        return static_cast<int32_t>(static_cast<uint32_t>(value.GetInt64()));
    }
    if (value.IsUint64()) {
        return static_cast<int32_t>(static_cast<uint32_t>(value.GetUint64()));
    }
    if (value.IsString()) {
        char* end = nullptr;
        const unsigned long long number = std::strtoull(value.GetString(), &end, 16);
        // Requires at least one digit, no trailing characters and a value within 32 bits, so "",
        // "12zz" and "-1" (which strtoull wraps to a huge number) give nothing.
        if (end != value.GetString() && *end == '\0' && number <= 0xFFFFFFFFull) {
            return static_cast<int32_t>(static_cast<uint32_t>(number));
        }
    }
    return std::nullopt;
}

std::optional<int32_t> MemberResult(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    return it != object.MemberEnd() ? ResultValue(it->value) : std::nullopt;
}

}  // namespace standin::facts
