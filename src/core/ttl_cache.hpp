// The answer cache from a text key to a JSON value, with one fixed lifetime per cache.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/expiring_map.hpp"

namespace tidebell {

using TtlCache = ExpiringMap<std::string, nlohmann::json>;

inline std::optional<nlohmann::json> ttl_cache_get(TtlCache& cache, const std::string& key) {
    return cache.get(key);
}
inline void ttl_cache_insert(TtlCache& cache, std::string key, nlohmann::json value) {
    cache.insert(std::move(key), std::move(value));
}
inline void ttl_cache_clear(TtlCache& cache) {
    cache.clear();
}

}  // namespace tidebell
