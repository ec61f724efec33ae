// The column scene behind the PLAYSTATION 2 launcher: 90 lit columns seen
// almost straight from above, two-shell cubes tumbling over them, orbs and a
// vignette, painted far to near into an ImGui draw list. Only the column
// field is kept (built once, thread-safe); every frame is computed from the
// time alone. UI thread; no allocation beyond the draw list's buffers.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>

namespace ps2_background_detail {

struct Point {
    float x, y, z;  // y up; the ground is y = 0
};

struct Camera {
    ImVec2 origin;  // top-left of the drawing area, px
    ImVec2 size;
    float yaw_sin, yaw_cos;
    float distance;             // camera to target
    float pitch_cos, pitch_sin; // height over the target and horizontal offset, each / distance
    float focal;                // px
    float target_y;             // the target is (0, target_y, 0)

    // View depth, unclamped (faces sort by it).
    float depth(const Point &p) const;
    // Screen position; depths below 2 project as 2.
    ImVec2 project(const Point &p) const;
    // Where the camera stands.
    Point position() const;
};

struct Face {
    Point corners[4];
    uint32_t color;  // packed as the draw list takes it
    float depth;     // mean of the corners' view depths
    int32_t column;  // index of the column whose top this is, or -1
    bool fade;       // a column side: fades in from the ground colour
};

struct Column {
    float x, z;            // footprint centre
    float size_x, size_z;  // footprint extents
    float height;          // 3.3 .. 11.9
    uint32_t seed;
};

enum { kColumnCount = 90, kGridColumns = 12, kGridRows = 10, kMaxFaces = 320 };

using ColumnField = std::array<Column, kColumnCount>;

uint32_t scene_hash(uint32_t n);
// (hash & 0xFFFF) / 65535: 0..1.
float scene_unit(uint32_t n);
// The field, built on first use.
const ColumnField &columns();
// Grid cell (0..119) of each column, in column order.
const std::array<uint8_t, kColumnCount> &column_cells();
// The camera at time t (a non-finite t counts as 0); lift_out, when given,
// receives the camera's lift over the target.
Camera scene_camera(ImVec2 origin, ImVec2 size, float t, float *lift_out = nullptr);
// The column sides and tops and the cube shells at time t; returns how many
// faces were written (never more than kMaxFaces).
int collect_faces(const Camera &camera, float t, Face *out);
// Painting order of `count` faces: deepest first, ties in collection order.
void paint_order(const Face *faces, int count, uint16_t *order);
// The shadow `caster` throws onto `top`'s top, as x0, z0, x1, z1; false when
// it throws none (not taller, the same seed, or no overlap).
bool shadow_rect(const Column &top, const Column &caster, float out[4]);

}  // namespace ps2_background_detail
