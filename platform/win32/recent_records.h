// The window of recent records a stand-in keeps for tests to read: calls, log lines, posts, texts.
//
// Tests look at what reached a stand-in, but a host that runs for weeks logs and calls without end, so a
// recorder keeps only the most recent records: at most kKeptRecords of them, holding at most
// kKeptRecordBytes of payload (text and data, as the recorder's footprint counts it). The oldest go
// first; the newest is kept whatever its size. The window takes no lock of its own: each recorder guards
// it with the lock that already guards the rest of its state.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace standin {

inline constexpr size_t kKeptRecords = 4096;
inline constexpr size_t kKeptRecordBytes = size_t{1} << 20;

// Payload bytes of a text, for footprints.
template <typename Char>
size_t TextBytes(const std::basic_string<Char>& text) {
    return text.size() * sizeof(Char);
}

template <typename Record>
class RecentRecords {
public:
    // The payload bytes a record holds beyond its fixed fields.
    using Footprint = size_t (*)(const Record&);

    explicit RecentRecords(Footprint footprint, size_t keptRecords = kKeptRecords,
                           size_t keptBytes = kKeptRecordBytes)
        : footprint_(footprint), keptRecords_(keptRecords), keptBytes_(keptBytes) {}

    void Add(Record record) {
        const size_t bytes = footprint_(record);
        records_.emplace_back(std::move(record), bytes);
        bytes_ += bytes;
        while (records_.size() > 1 && (records_.size() > keptRecords_ || bytes_ > keptBytes_)) {
            bytes_ -= records_.front().second;
            records_.pop_front();
        }
    }

    // The records kept, oldest first.
    std::vector<Record> Snapshot() const {
        std::vector<Record> copy;
        copy.reserve(records_.size());
        for (const auto& entry : records_) copy.push_back(entry.first);
        return copy;
    }

    // Calls visit(record) for each record kept, oldest first.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (const auto& entry : records_) visit(entry.first);
    }

    size_t Size() const { return records_.size(); }
    size_t Bytes() const { return bytes_; }

    void Clear() {
        records_.clear();
        bytes_ = 0;
    }

private:
    Footprint footprint_;
    size_t keptRecords_;
    size_t keptBytes_;
    std::deque<std::pair<Record, size_t>> records_;
    size_t bytes_ = 0;
};

}  // namespace standin
