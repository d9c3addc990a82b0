// An in-memory map whose entries expire a fixed lifetime after they were stored: the one
// structure behind the program's answer caches. Nothing is written to disk.
//
// Expired entries are dropped by a get of their key and by the sweep every insert makes; there
// is no timer. Values go in and come out as copies. Every operation takes the map's own mutex
// for its whole (short) duration; any thread may call any of them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tidebell {

// The monotonic clock an expiring map reads; tests pass a manual one.
using CacheClock = std::function<std::chrono::steady_clock::time_point()>;

// steady_clock::now.
CacheClock steady_cache_clock();

template <typename Key, typename Value>
class ExpiringMap {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    explicit ExpiringMap(Duration ttl, CacheClock clock = steady_cache_clock())
        : ttl_(ttl), clock_(std::move(clock)) {}
    ExpiringMap(const ExpiringMap&) = delete;
    ExpiringMap& operator=(const ExpiringMap&) = delete;

    Duration ttl() const { return ttl_; }

    // A copy of the value under `key`, or nothing when absent or expired (an expired entry is
    // removed). An entry read exactly at its expiry instant is expired.
    std::optional<Value> get(const Key& key) {
        const TimePoint now = clock_();
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        if (it->second.expires_at <= now) {
            entries_.erase(it);
            return std::nullopt;
        }
        return it->second.value;
    }

    // Stores the value with a fresh lifetime, replacing any entry under the same key, after
    // sweeping every expired entry.
    void insert(Key key, Value value) {
        const TimePoint now = clock_();
        std::lock_guard lock(mutex_);
        sweep(now);
        entries_.insert_or_assign(std::move(key),
                                  Entry{expiry_after(now), std::move(value), ++stored_});
    }

    // Stores every entry with one fresh lifetime after sweeping the expired ones (also when the
    // map is empty).
    void insert_many(std::map<Key, Value> entries) {
        const TimePoint now = clock_();
        const TimePoint expires_at = expiry_after(now);
        std::lock_guard lock(mutex_);
        sweep(now);
        for (auto& [key, value] : entries) {
            entries_.insert_or_assign(key, Entry{expires_at, std::move(value), ++stored_});
        }
    }

    // Removes the given keys; keys not present are ignored.
    void remove(const std::vector<Key>& keys) {
        std::lock_guard lock(mutex_);
        for (const Key& key : keys)
            entries_.erase(key);
    }

    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    // Of the entries whose key `selected` accepts, keeps only the `count` stored last and removes
    // the others: a bound for values that are large and only useful while recent.
    template <typename Select>
    void keep_latest(Select selected, std::size_t count) {
        std::lock_guard lock(mutex_);
        std::vector<typename std::map<Key, Entry>::iterator> chosen;
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (selected(it->first)) chosen.push_back(it);
        if (chosen.size() <= count) return;
        std::sort(chosen.begin(), chosen.end(),
                  [](const auto& a, const auto& b) { return a->second.stored > b->second.stored; });
        for (std::size_t i = count; i < chosen.size(); ++i)
            entries_.erase(chosen[i]);
    }

  private:
    struct Entry {
        TimePoint expires_at;
        Value value;
        std::uint64_t stored = 0;  // order of storing: larger is later
    };

    // now + ttl, held at the clock's largest instant instead of overflowing.
    TimePoint expiry_after(TimePoint now) const {
        if (ttl_.count() > 0 && now > TimePoint::max() - ttl_) return TimePoint::max();
        return now + ttl_;
    }

    void sweep(TimePoint now) {
        std::erase_if(entries_, [now](const auto& item) { return item.second.expires_at <= now; });
    }

    const Duration ttl_;
    const CacheClock clock_;
    std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::uint64_t stored_ = 0;
};

}  // namespace tidebell
