// The projection and the four-lane helpers every step of the armour render shares: the camera
// and image size as a render projects through them, a corner or four triangles' corners projected
// into pixels, and the SSE lane operations (a choice by mask, min and max as the standard ones
// pick, a ceiling by truncation) beside their scalar forms. Inline: the set-up projects every
// triangle, and each strip projects its triangles again.
//
// Sections: projection · lane helpers · four triangles' corners.
#pragma once

#include <algorithm>
#include <array>
#include <type_traits>

#include "armory/render/ship3d_core.hpp"
#include "armory/render/ship3d_geometry.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tidebell::ship3d_steps {

using namespace ship3d_geometry;

// ---- Lane helpers ----

// The ceiling of x, for −1 < x within the range of an int: truncation rounds toward zero, so
// it is the floor from 0 on and the ceiling above −1, and one more makes it the ceiling where x
// is not whole. A fraction of the cost of std::ceil.
inline int ceiling_above_minus_one(float x) {
    const int whole = static_cast<int>(x);
    return whole + (static_cast<float>(whole) < x ? 1 : 0);
}

#if defined(__SSE2__)
// Each lane of `yes` where `mask` is set, else of `no`.
inline __m128 choose(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128i choose(__m128 mask, __m128i yes, __m128i no) {
    const __m128i m = _mm_castps_si128(mask);
    return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
}

// One value of each of a triangle's three corners, for four triangles side by side.
struct CornerLanes {
    __m128 corner[3];

    __m128& operator[](std::size_t k) { return corner[k]; }
    const __m128& operator[](std::size_t k) const { return corner[k]; }
};

// std::min and std::max of two lanes, each as the standard one picks where a lane has no number.
inline __m128 lane_min(__m128 a, __m128 b) {
    return _mm_min_ps(b, a);  // b < a ? b : a
}
inline __m128 lane_max(__m128 a, __m128 b) {
    return _mm_max_ps(b, a);  // a < b ? b : a
}
inline __m128 min_of(const CornerLanes& v) {
    return lane_min(lane_min(v[0], v[1]), v[2]);
}
inline __m128 max_of(const CornerLanes& v) {
    return lane_max(lane_max(v[0], v[1]), v[2]);
}

// ceiling_above_minus_one a lane.
inline __m128i lane_ceiling_above_minus_one(__m128 x) {
    const __m128i whole = _mm_cvttps_epi32(x);
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(whole), x));
    return _mm_sub_epi32(whole, below);  // a true lane is −1
}
#endif

// ---- Projection ----

// The camera and image size a render projects through: a corner at view depth z lies at
// (centre_x + scale_x · x / z, centre_y − scale_y · y / z) pixels, x and y its offsets along the
// camera's right and up. The SSE path's lanes are filled once a render instead of once a
// triangle.
struct Projector {
    const Camera* camera;
    float centre_x;
    float centre_y;
    float scale_x;
    float scale_y;
#if defined(__SSE2__)
    __m128 eye[3];
    __m128 forward[3];
    __m128 right[3];
    __m128 up[3];
    __m128 near;
    __m128 lane_centre_x;
    __m128 lane_centre_y;
    __m128 lane_scale_x;
    __m128 lane_scale_y;
#endif
};

inline Projector projector_of(const Camera& camera, ImageSize size) {
    const float half_width = 0.5f * static_cast<float>(size.width);
    const float half_height = 0.5f * static_cast<float>(size.height);
    Projector p{&camera, half_width, half_height, half_width * kFocal / camera.aspect,
                half_height * kFocal};
#if defined(__SSE2__)
    for (std::size_t k = 0; k < 3; ++k) {
        p.eye[k] = _mm_set1_ps(camera.eye[k]);
        p.forward[k] = _mm_set1_ps(camera.forward[k]);
        p.right[k] = _mm_set1_ps(camera.right[k]);
        p.up[k] = _mm_set1_ps(camera.up[k]);
    }
    p.near = _mm_set1_ps(kNearDepth);
    p.lane_centre_x = _mm_set1_ps(p.centre_x);
    p.lane_centre_y = _mm_set1_ps(p.centre_y);
    p.lane_scale_x = _mm_set1_ps(p.scale_x);
    p.lane_scale_y = _mm_set1_ps(p.scale_y);
#endif
    return p;
}

#if defined(__SSE2__)
// Four points projected, a point a lane: their pixels' x and y and their view depth, where the
// depth is not above the near depth as well (the caller drops those). project_corners and
// project_four both go through here, so that a corner comes out the same either way: the strips'
// fills recompute what the set-up projected.
struct LanePoints {
    __m128 x;
    __m128 y;
    __m128 depth;
};

inline LanePoints project_lanes(const Projector& p, __m128 x, __m128 height, __m128 z) {
    const __m128 d0 = _mm_sub_ps(x, p.eye[0]);
    const __m128 d1 = _mm_sub_ps(height, p.eye[1]);
    const __m128 d2 = _mm_sub_ps(z, p.eye[2]);
    auto along = [&](const __m128* axis) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(axis[0], d0), _mm_mul_ps(axis[1], d1)),
                          _mm_mul_ps(axis[2], d2));
    };
    const __m128 depth = along(p.forward);
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), depth);
    return LanePoints{
        _mm_add_ps(p.lane_centre_x,
                   _mm_mul_ps(_mm_mul_ps(along(p.right), p.lane_scale_x), inverse)),
        _mm_sub_ps(p.lane_centre_y, _mm_mul_ps(_mm_mul_ps(along(p.up), p.lane_scale_y), inverse)),
        depth};
}
#endif

// Projects three corners into pixels, into `out`, mirrored in the water plane first when
// `Mirrored`; false, with `out` unspecified, when any lies at or behind the near depth. One
// division a corner, by its depth; the SSE and scalar paths give the same numbers.
template <bool Mirrored>
inline bool project_corners(const Projector& projector, const std::array<Vec3f, 3>& v,
                            std::array<ScreenVertex, 3>& out) {
#if defined(__SSE2__)
    // The three corners side by side, one to a lane.
    __m128 height = _mm_setr_ps(v[0][1], v[1][1], v[2][1], 0.0f);
    if constexpr (Mirrored) height = _mm_xor_ps(height, _mm_set1_ps(-0.0f));
    const LanePoints points = project_lanes(projector, _mm_setr_ps(v[0][0], v[1][0], v[2][0], 0.0f),
                                            height, _mm_setr_ps(v[0][2], v[1][2], v[2][2], 0.0f));
    const __m128 z = points.depth;
    // The fourth lane is a copy of the first, so that it passes the near test with it.
    const __m128 near = _mm_cmpgt_ps(_mm_shuffle_ps(z, z, _MM_SHUFFLE(0, 2, 1, 0)), projector.near);
    if (_mm_movemask_ps(near) != 0xf) return false;
    // Turned into one corner a lane, x, y and depth side by side as the corners lie in memory.
    __m128 first = points.x;
    __m128 second = points.y;
    __m128 third = z;
    __m128 fourth = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(first, second, third, fourth);
    // Written straight into `out`, each corner's spare lane overwritten by the next corner and the
    // last corner stored without it: a copy through a buffer would read back across two of the
    // stores, which the processor cannot forward and waits on.
    static_assert(sizeof(out) == 9 * sizeof(float) && std::is_standard_layout_v<ScreenVertex>);
    auto* const bytes = reinterpret_cast<unsigned char*>(out.data());
    _mm_storeu_ps(reinterpret_cast<float*>(bytes), first);
    _mm_storeu_ps(reinterpret_cast<float*>(bytes + 3 * sizeof(float)), second);
    _mm_storel_pi(reinterpret_cast<__m64*>(bytes + 6 * sizeof(float)), third);
    _mm_store_ss(reinterpret_cast<float*>(bytes + 8 * sizeof(float)), _mm_movehl_ps(third, third));
    return true;
#else
    const Camera& camera = *projector.camera;
    for (std::size_t i = 0; i < 3; ++i) {
        const float d0 = v[i][0] - camera.eye[0];
        const float d1 = (Mirrored ? -v[i][1] : v[i][1]) - camera.eye[1];
        const float d2 = v[i][2] - camera.eye[2];
        auto along = [&](const Vec3f& axis) { return axis[0] * d0 + axis[1] * d1 + axis[2] * d2; };
        const float z = along(camera.forward);
        if (!(z > kNearDepth)) return false;
        const float inverse = 1.0f / z;
        out[i] =
            ScreenVertex{projector.centre_x + along(camera.right) * projector.scale_x * inverse,
                         projector.centre_y - along(camera.up) * projector.scale_y * inverse, z};
    }
    return true;
#endif
}

inline bool screen_corners(const Projector& projector, const std::array<Vec3f, 3>& v,
                           std::array<ScreenVertex, 3>& out) {
    return project_corners<false>(projector, v, out);
}

// The corners' reflection in the water plane, projected.
inline bool mirrored_screen_corners(const Projector& projector, const std::array<Vec3f, 3>& v,
                                    std::array<ScreenVertex, 3>& out) {
    return project_corners<true>(projector, v, out);
}

// The corners' heights above the water plane, by which the fills tint what lies below it.
inline std::array<float, 3> heights_of(const std::array<Vec3f, 3>& v) {
    return {v[0][1], v[1][1], v[2][1]};
}

// The same of the corners' reflection in the water plane.
inline std::array<float, 3> mirrored_heights_of(const std::array<Vec3f, 3>& v) {
    return {-v[0][1], -v[1][1], -v[2][1]};
}

// A triangle's corners on the reflection, which has half the image's width and height: halving
// is exact, so every strip finds the same corners.
inline std::array<ScreenVertex, 3> halved(const std::array<ScreenVertex, 3>& v) {
    std::array<ScreenVertex, 3> out = v;
    for (ScreenVertex& p : out) {
        p.x *= 0.5f;
        p.y *= 0.5f;
    }
    return out;
}

// ---- Four triangles' corners ----

#if defined(__SSE2__)
// The corners of four triangles projected, a triangle a lane (the set-up's projection).
struct FourScreen {
    CornerLanes x;
    CornerLanes y;
    CornerLanes z;
    int in_front;  // a bit a lane
};

template <bool Mirrored>
inline FourScreen project_four(const Projector& p, const CornerLanes& x, const CornerLanes& y,
                               const CornerLanes& z) {
    FourScreen s{};
    __m128 front = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (std::size_t k = 0; k < 3; ++k) {
        __m128 height = y[k];
        if constexpr (Mirrored) height = _mm_xor_ps(height, _mm_set1_ps(-0.0f));
        const LanePoints points = project_lanes(p, x[k], height, z[k]);
        front = _mm_and_ps(front, _mm_cmpgt_ps(points.depth, p.near));
        s.x[k] = points.x;
        s.y[k] = points.y;
        s.z[k] = points.depth;
    }
    s.in_front = _mm_movemask_ps(front);
    return s;
}
#endif

}  // namespace tidebell::ship3d_steps
