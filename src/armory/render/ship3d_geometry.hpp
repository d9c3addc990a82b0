// The vector arithmetic and mesh look-ups that the armour view's render, key and pick share.
// Inline: the render runs them for every corner of every triangle.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "armory/render/ship_armor.hpp"
#include "core/colour.hpp"

namespace tidebell::ship3d_geometry {

inline Vec3f operator+(const Vec3f& a, const Vec3f& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3f operator-(const Vec3f& a, const Vec3f& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3f operator*(const Vec3f& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Too short a vector has no direction: it becomes zero rather than blowing up.
inline Vec3f normalized(const Vec3f& v) {
    const float length = std::sqrt(dot(v, v));
    return length > 1e-9f ? v * (1.0f / length) : Vec3f{0, 0, 0};
}

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Vertices this close to the eye or behind it are not drawn.
inline constexpr float kNearDepth = 0.02f;
inline constexpr float kDegrees = static_cast<float>(180.0 / std::numbers::pi);

inline std::uint8_t byte_of(float channel) {
    return static_cast<std::uint8_t>(std::clamp(channel, 0.0f, 255.0f));
}

inline Colour unpacked(std::uint32_t word) {
    return Colour{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                  static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// A plate's colour below the waterline, `height` under it (negative): it leans toward deep water,
// more so the deeper it lies. Both fills, the direct one and the reflection's, tint alike.
inline std::uint32_t underwater_colour(const Colour& base, float height) {
    constexpr Colour kDeepWater = rgb(0x164060);
    const float k = std::clamp(0.4f - 0.45f * height, 0.4f, 0.7f);
    auto mix = [k](std::uint8_t tint, std::uint8_t channel) {
        return byte_of(k * tint + (1.0f - k) * channel);
    };
    return packed(Colour{mix(kDeepWater.r, base.r), mix(kDeepWater.g, base.g),
                         mix(kDeepWater.b, base.b), 255});
}

// Whether each zone index of the mesh is hidden; zones past the list are never hidden.
inline std::vector<bool> hidden_zone_mask(const ShipArmor& mesh,
                                          const std::set<std::string>* hidden_zones) {
    std::vector<bool> hidden(mesh.zones.size(), false);
    if (hidden_zones == nullptr || hidden_zones->empty()) return hidden;
    for (std::size_t i = 0; i < mesh.zones.size(); ++i)
        hidden[i] = hidden_zones->contains(mesh.zones[i]);
    return hidden;
}

inline bool is_hidden(const std::vector<bool>& hidden, const Tri& tri) {
    return tri.zone < hidden.size() && hidden[tri.zone];
}

// The triangle's corners, or none when it names a vertex the mesh does not have.
inline std::optional<std::array<Vec3f, 3>> corners(const ShipArmor& mesh, const Tri& tri) {
    const std::size_t n = mesh.positions.size();
    if (tri.a >= n || tri.b >= n || tri.c >= n) return std::nullopt;
    return std::array<Vec3f, 3>{mesh.positions[tri.a], mesh.positions[tri.b],
                                mesh.positions[tri.c]};
}

inline Vec3f face_normal(const std::array<Vec3f, 3>& v) {
    return normalized(cross(v[1] - v[0], v[2] - v[0]));
}

}  // namespace tidebell::ship3d_geometry
