// The column scene (see column_scene.h): camera, column field, faces, and
// the painter's pass with fades, speckles, shadows, orbs and vignette.
#include "column_scene.h"

#include <algorithm>
#include <cmath>

#include "launcher_pickers.h"

namespace ps2_background_detail {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTargetY = 2.6f;
constexpr float kBackOffset = 1.65f;  // horizontal camera offset from the target
// project() never divides by a depth below this, so a point at or behind the camera can't cause a
// division by zero or flip across the screen.
constexpr float kMinDepth = 2.0f;
constexpr float kSizeX = 1.58f, kSizeZ = 1.36f;
// The low byte is red and the high byte alpha. fade_vertices blends towards the three channel
// constants below, so they must change together with this one or the column feet stop matching the
// ground.
constexpr uint32_t kGround = 0xFF181616u;  // red 22, green 22, blue 24
constexpr int kGroundR = 22, kGroundG = 22, kGroundB = 24;
constexpr uint32_t kGlow = 0x05662D1Du;
constexpr uint32_t kSpeckleDark = 0x16140C09u, kSpeckleLight = 0x12F4EDEBu;
constexpr uint32_t kShadow = 0x5C190C08u;
constexpr int kSpeckles = 24, kMaxShadows = 4;
constexpr uint32_t kVignetteDark = 0x9B000000u;

// Each channel is clamped before it is shifted, so an overbright or negative value can't spill
// into its neighbour.
uint32_t pack(int r, int g, int b, int a) {
    auto c = [](int v) { return (uint32_t)std::clamp(v, 0, 255); };
    return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// Picks a repeatable scatter of grid cells: every cell gets a hashed key, the cells are sorted by
// key, and the first kColumnCount become columns. No cell can be taken twice. Also writes the
// chosen cell numbers to `cells`, in the same order as the field.
ColumnField build_columns(std::array<uint8_t, kColumnCount> &cells) {
    struct Cell {
        float key;
        int index;
    } grid[kGridColumns * kGridRows];
    for (int i = 0; i < kGridColumns * kGridRows; ++i) {
        const uint32_t n = (uint32_t)i * 0x7D7B7073u + 0x767F4D91u;
        const uint32_t m = (n ^ (n >> 15)) * 0x846CA68Bu;
        grid[i] = {(float)((m ^ (m >> 16)) & 0xFFFFu) / 65535.0f, i};
    }
    // The key has only 16 bits and can repeat. The index breaks ties, so every std::sort gives the
    // same field.
    std::sort(std::begin(grid), std::end(grid),
              [](const Cell &a, const Cell &b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
    ColumnField field{};
    for (int k = 0; k < kColumnCount; ++k) {
        const int c = grid[k].index;
        Column &col = field[k];
        // 5.5 and 4.5 are the midpoints of indices 0..11 and 0..9, which centres a grid of that
        // shape on the origin. Other grid dimensions need other offsets.
        col.x = ((float)(c % kGridColumns) - 5.5f) * 2.25f;
        col.z = ((float)(c / kGridColumns) - 4.5f) * 1.72f;
        col.size_x = kSizeX;
        col.size_z = kSizeZ;
        // The seed differs for each cell. It drives height, brightness and speckles, and
        // shadow_rect uses it to recognise a column as itself.
        col.seed = 47u * (uint32_t)c + 809u;
        // Heights run from 3.3 to 11.9, well below the camera, which stays above 32. That is why
        // add_column_faces can emit the top without a visibility test.
        col.height = 3.3f + 8.6f * scene_unit(col.seed);
        cells[k] = (uint8_t)c;
    }
    return field;
}

// `cells` must stay declared before `field`. Members initialise in declaration order and
// build_columns writes into `cells`, so the other way round its `{}` would wipe the result.
struct FieldHolder {
    std::array<uint8_t, kColumnCount> cells{};
    ColumnField field = build_columns(cells);
};

const FieldHolder &field_holder() {
    static const FieldHolder s_field;  // built once; the static guard makes it thread-safe
    return s_field;
}

// Appends one face and stores the mean depth of its corners, which paint_order sorts by. Corner
// order is kept as given, and fade_vertices depends on it for sides. `column` is -1 for faces that
// get no top details.
void add_face(Face *out, int &count, const Point (&c)[4], uint32_t color, int32_t column, bool fade,
              const Camera &cam) {
    // Once the array is full, further faces are dropped silently. collect_faces adds the cubes
    // last, so they would go first.
    if (count >= kMaxFaces) return;
    Face &f = out[count++];
    float depth = 0.0f;
    for (int i = 0; i < 4; ++i) {
        f.corners[i] = c[i];
        depth += cam.depth(c[i]);
    }
    f.color = color;
    f.depth = depth * 0.25f;
    f.column = column;
    f.fade = fade;
}

// Emits the top and at most two sides, so a column costs three faces at most.
void add_column_faces(const Camera &cam, int index, const Column &col, Face *out, int &count) {
    const float x0 = col.x - col.size_x / 2, x1 = col.x + col.size_x / 2;
    const float z0 = col.z - col.size_z / 2, z1 = col.z + col.size_z / 2;
    const float H = col.height;
    const float r = std::sqrt(col.x * col.x + col.z * col.z);
    const float q = (r - 7.0f) / 9.0f;
    // Brightness falls with distance from the field's centre: full up to 7 units, 0.62 from 16 on.
    // At r = 11.5, q is 0.5 and f is 0.81.
    const float f = q < 0 ? 1.0f : q > 1 ? 0.62f : 1.0f - 0.38f * q;
    const float b = (0.66f + 0.39f * scene_unit(col.seed + 5)) * f;
    const float g = std::max(0.0f, 1.0f - r / 14.0f);
    const uint32_t top = pack((int)(174 * b), (int)(180 * b), (int)(195 * b), 255);
    const uint32_t side_a = pack((int)(48 * b), (int)(53 * b), (int)(65 * b + 14 * g), 255);
    const uint32_t side_b = pack((int)(69 * b), (int)(74 * b), (int)(87 * b + 15 * g), 255);
    // Only the sides facing the camera's ground position are seen.
    const float cx0 = kBackOffset * cam.yaw_sin, cz0 = kBackOffset * cam.yaw_cos;
    // A camera beyond x1 sees the x1 side, one short of x0 sees the x0 side, and one between them
    // sees neither. The lighter colour goes to the sides facing -x and +z, opposite to the way
    // shadow_rect shifts shadows.
    if (x1 < cx0 || x0 > cx0) {
        const float x = x1 < cx0 ? x1 : x0;
        // Foot corners come first and top corners last. fade_vertices takes the first two as the
        // ground end, so this order matters here and in the z side below.
        const Point c[4] = {{x, 0, z0}, {x, 0, z1}, {x, H, z1}, {x, H, z0}};
        add_face(out, count, c, x1 < cx0 ? side_a : side_b, -1, true, cam);
    }
    if (z1 < cz0 || z0 > cz0) {
        const float z = z1 < cz0 ? z1 : z0;
        const Point c[4] = {{x0, 0, z}, {x1, 0, z}, {x1, H, z}, {x0, H, z}};
        add_face(out, count, c, z1 < cz0 ? side_b : side_a, -1, true, cam);
    }
    const Point c[4] = {{x0, H, z0}, {x1, H, z0}, {x1, H, z1}, {x0, H, z1}};
    add_face(out, count, c, top, index, false, cam);
}

// Rotation of (u, v) in one axis' plane.
void turn(float &u, float &v, float angle) {
    // Both results are computed before either is stored, because each needs the old u and v.
    const float c = std::cos(angle), s = std::sin(angle);
    const float nu = u * c - v * s, nv = u * s + v * c;
    u = nu;
    v = nv;
}

// The three turns don't commute. Cube corners and normals both go through here with the same
// angles, which keeps each normal square to its face.
Point rotate(Point p, float a0, float a1, float a2) {
    turn(p.y, p.z, a2);  // about x
    turn(p.z, p.x, a1);  // about y
    turn(p.x, p.y, a0);  // about z
    return p;
}

// Adds four bobbing cubes, each an outer and an inner shell spinning at different rates: 4 * 2 * 6
// = 48 faces. All are translucent, so faces turned away are kept too, only with a lower alpha.
void add_cube_faces(const Camera &cam, float t, Face *out, int &count) {
    static constexpr Point kCentres[4] = {{-8.5f, 11.0f, -4.7f}, {7.6f, 11.3f, -4.0f}, {-7.8f, 11.4f, 6.3f},
                                          {-1.0f, 12.1f, -0.3f}};
    // Corner numbers are bit sets: bit 0 is +x, bit 1 is +y, bit 2 is +z. Row 0 holds the corners
    // with bit 2 clear, the -z face, listed around its edge. Rows must stay in step with kNormals.
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    static constexpr Point kNormals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    const Point eye = cam.position();
    for (int k = 0; k < 4; ++k) {
        const float kf = (float)k;
        Point centre = kCentres[k];
        centre.y += 0.25f * std::sin(1.6f * kf + 0.5f * t);
        const float a0 = 0.42f * kf + 0.11f * t;
        for (int shell = 0; shell < 2; ++shell) {
            const bool outer = shell == 0;
            const float s = outer ? 1.37f : 0.86f;
            const float a1 = (outer ? 0.29f : 0.21f) * t + 1.4f * kf;
            const float a2 = (outer ? 0.2f : -0.17f) * t + 1.4f * kf;
            Point corner[8];
            for (int v = 0; v < 8; ++v) {
                const Point p = rotate({v & 1 ? s : -s, v & 2 ? s : -s, v & 4 ? s : -s}, a0, a1, a2);
                corner[v] = {p.x + centre.x, p.y + centre.y, p.z + centre.z};
            }
            for (int f = 0; f < 6; ++f) {
                const Point n = rotate(kNormals[f], a0, a1, a2);
                // The light direction leans to -x and +z, in line with the shadow offsets in
                // shadow_rect. Faces turned away from it keep the base colour.
                const float light = 0.17f * n.z + 0.93f * n.y - 0.31f * n.x;
                int r = 61, g = 71, b = 97;
                if (light > 0) {
                    r = std::min(255, (int)(61 + 62 * light));
                    g = std::min(255, (int)(71 + 62 * light));
                    b = std::min(255, (int)(97 + 71 * light));
                }
                // Positive when the normal points to the eye's side, measured from the cube's
                // centre. It only selects the alpha.
                const float facing =
                    n.x * (eye.x - centre.x) + n.y * (eye.y - centre.y) + n.z * (eye.z - centre.z);
                const int alpha = outer ? (facing > 0 ? 63 : 31) : (facing > 0 ? 104 : 56);
                const Point c[4] = {corner[kFaces[f][0]], corner[kFaces[f][1]], corner[kFaces[f][2]],
                                    corner[kFaces[f][3]]};
                add_face(out, count, c, pack(r, g, b, alpha), -1, false, cam);
            }
        }
    }
}

// A convex quad from four projected corners, wound as the draw list wants.
void fill_quad(ImDrawList *list, const ImVec2 (&p)[4], uint32_t color) {
    // Returning here adds no vertices, so a following fade_vertices call has nothing to recolour.
    if ((color & IM_COL32_A_MASK) == 0) return;
    // The sign gives the winding on screen, where y grows downwards: (0,0), (1,0), (1,1) yields
    // +1, clockwise. For a negative sign, corners 1 and 3 swap, which reverses the winding but
    // keeps the outline. ImGui's anti-aliased edge needs clockwise order to lie outside the shape.
    const float cross = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    const ImVec2 ordered[4] = {p[0], cross < 0 ? p[3] : p[1], p[2], cross < 0 ? p[1] : p[3]};
    list->AddConvexPolyFilled(ordered, 4, color);
}

void fill_world_quad(ImDrawList *list, const Camera &cam, const Point (&c)[4], uint32_t color) {
    const ImVec2 p[4] = {cam.project(c[0]), cam.project(c[1]), cam.project(c[2]), cam.project(c[3])};
    fill_quad(list, p, color);
}

// Recolours the vertices a side's fill added: ground colour at its foot,
// the face colour at its top, smoothstepped in between.
void fade_vertices(ImDrawList *list, int first, const ImVec2 (&p)[4], uint32_t color) {
    // Expects p in the face's own corner order, foot edge first, not the order fill_quad may have
    // swapped to.
    const int r = (int)(color & 0xFF), g = (int)(color >> 8 & 0xFF), b = (int)(color >> 16 & 0xFF);
    const ImVec2 m01((p[0].x + p[1].x) * 0.5f, (p[0].y + p[1].y) * 0.5f);
    const ImVec2 m23((p[2].x + p[3].x) * 0.5f, (p[2].y + p[3].y) * 0.5f);
    const ImVec2 axis(m23.x - m01.x, m23.y - m01.y);
    const float len2 = axis.x * axis.x + axis.y * axis.y;
    for (int i = first; i < list->VtxBuffer.Size; ++i) {
        ImDrawVert &v = list->VtxBuffer[i];
        float s = 1.0f;
        // A side whose foot and top midpoints nearly coincide on screen has no usable axis. It
        // keeps the plain face colour instead of dividing by almost zero.
        if (len2 > 0.001f) {
            const float t = ((v.pos.x - m01.x) * axis.x + (v.pos.y - m01.y) * axis.y) / len2;
            // Edge vertices can lie slightly outside the quad, hence the clamping. At t = 0.25, s
            // is 0.156, so a red of 62 over ground 22 becomes 28.
            s = t < 0 ? 0.0f : t > 1 ? 1.0f : t * t * (3 - 2 * t);
        }
        auto mix = [s](int ground, int channel) { return (uint32_t)(int)(ground + (channel - ground) * s); };
        // Alpha is kept because the anti-aliasing vertices are transparent. Overwriting it would
        // give the side a hard, swollen edge.
        v.col = (v.col & IM_COL32_A_MASK) | mix(kGroundR, r) | mix(kGroundG, g) << 8 | mix(kGroundB, b) << 16;
    }
}

// Draws straight onto the list, with no faces of its own, so it must run right after the column's
// top is filled. Nearer faces painted later then cover these details properly.
void draw_top_details(ImDrawList *list, const Camera &cam, int index) {
    const ColumnField &field = columns();
    const Column &col = field[index];
    const float x0 = col.x - col.size_x / 2, z0 = col.z - col.size_z / 2, H = col.height;
    for (int i = 0; i < kSpeckles; ++i) {
        const uint32_t s = col.seed + 173u * (uint32_t)i;
        // The start is at most 0.92 of the way across and the size at most 0.05, so a speckle ends
        // by 0.97 and never overhangs the top. Hashing the seed keeps speckles in place from frame
        // to frame.
        const float a = x0 + col.size_x * (0.04f + 0.88f * scene_unit(s + 1));
        const float c = z0 + col.size_z * (0.04f + 0.88f * scene_unit(s + 2));
        const float ex = col.size_x * (0.018f + 0.032f * scene_unit(s + 3));
        const float ez = col.size_z * (0.018f + 0.032f * scene_unit(s + 4));
        const Point q[4] = {{a, H, c}, {a + ex, H, c}, {a + ex, H, c + ez}, {a, H, c + ez}};
        fill_world_quad(list, cam, q, i % 2 == 0 ? kSpeckleDark : kSpeckleLight);
    }
    int shadows = 0;
    // The cap counts only shadows that land on this top, taken in field order. The shadows are
    // translucent, so overlaps darken.
    for (int j = 0; j < kColumnCount && shadows < kMaxShadows; ++j) {
        float r[4];
        if (j == index || !shadow_rect(col, field[j], r)) continue;
        const Point q[4] = {{r[0], H, r[1]}, {r[2], H, r[1]}, {r[2], H, r[3]}, {r[0], H, r[3]}};
        fill_world_quad(list, cam, q, kShadow);
        ++shadows;
    }
}

// A regular n-gon: n points from angle 0, filled.
void fill_ngon(ImDrawList *list, ImVec2 centre, float radius, int n, uint32_t color) {
    // The arc stops one step short of a full circle so that the last point doesn't repeat the
    // first. For n = 12 it runs from 0 to 330 degrees in 11 steps of 30.
    list->PathArcTo(centre, radius, 0.0f, 2.0f * kPi * (float)(n - 1) / (float)n, n - 1);
    list->PathFillConvex(color);
}

// Orbs are painted after all faces with no depth test, so they show in front of everything. Their
// disc radii are in pixels and don't scale with depth or view size.
void draw_orbs(ImDrawList *list, const Camera &cam, float t) {
    for (int i = 0; i < 7; ++i) {
        const float fi = (float)i;
        const float angle = (0.033f * fi + 0.4f) * t + 0.897f * fi;
        const float r = 4.0f + 0.38f * fi;
        const float y = 10.3f + 1.5f * std::sin(1.3f * angle);
        const ImVec2 c = cam.project({std::cos(angle) * r, y, std::sin(angle) * r});
        const bool warm = i == 1 || i == 5;
        fill_ngon(list, c, 7.0f, 12, warm ? 0x0A4250BCu : 0x0CE69D7Bu);
        fill_ngon(list, c, 3.2f, 10, warm ? 0x23576CDCu : 0x2DF4BEA1u);
        fill_ngon(list, c, 1.3f, 8, 0x82F2E4E1u);
    }
}

void draw_vignette(ImDrawList *list, float px, float py, float w, float h) {
    // Colours go clockwise from the upper left corner. The strips overlap at the corners, so those
    // end up darker than the edges.
    const uint32_t d = kVignetteDark, c = 0;
    const float bw = 0.18f * w, bh = 0.16f * h;
    list->AddRectFilledMultiColor(ImVec2(px, py), ImVec2(px + bw, py + h), d, c, c, d);
    list->AddRectFilledMultiColor(ImVec2(px + w - bw, py), ImVec2(px + w, py + h), c, d, d, c);
    list->AddRectFilledMultiColor(ImVec2(px, py), ImVec2(px + w, py + bh), d, d, c, c);
    list->AddRectFilledMultiColor(ImVec2(px, py + h - bh), ImVec2(px + w, py + h), c, c, d, d);
}

}  // namespace

// Each step is reversible, so different inputs give different 32-bit results. Zero maps to zero.
uint32_t scene_hash(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    n ^= n >> 16;
    return n;
}

// Keeps 16 bits and includes both ends, 0 and 1. Equal values for different inputs are possible.
float scene_unit(uint32_t n) { return (float)(scene_hash(n) & 0xFFFFu) / 65535.0f; }

// Both accessors return parts of one static object, so entry k of the cells belongs to column k
// and the references stay valid between frames.
const ColumnField &columns() { return field_holder().field; }
const std::array<uint8_t, kColumnCount> &column_cells() { return field_holder().cells; }

// Distance along the viewing direction, not straight-line distance. The target point gives exactly
// `distance`, and the camera's own position gives 0.
float Camera::depth(const Point &p) const {
    const float a = yaw_sin * p.x + yaw_cos * p.z;
    return distance - pitch_sin * a - pitch_cos * (p.y - target_y);
}

ImVec2 Camera::project(const Point &p) const {
    const float a = yaw_sin * p.x + yaw_cos * p.z;
    // Near points are clamped, not rejected, so a face always keeps four projected corners.
    const float d = std::max(depth(p), kMinDepth);
    const float k = focal / d;
    const float cx = origin.x + size.x * 0.5f, cy = origin.y + size.y * 0.5f;
    return ImVec2(cx + k * (yaw_cos * p.x - yaw_sin * p.z), cy - k * (pitch_sin * (p.y - target_y) - pitch_cos * a));
}

Point Camera::position() const {
    // distance * pitch_cos is the lift and kBackOffset is distance * pitch_sin, as scene_camera
    // sets them up. A camera built differently would make this disagree with depth().
    return {kBackOffset * yaw_sin, target_y + distance * pitch_cos, kBackOffset * yaw_cos};
}

Camera scene_camera(ImVec2 origin, ImVec2 size, float t, float *lift_out) {
    // The sine of an infinity is NaN, which would spread into every projected point.
    if (!std::isfinite(t)) t = 0.0f;
    // A smoothstep descent by one unit over the first six seconds.
    const float p = t / 6.0f;
    // At t = 3, p is 0.5 and the lift is 30.5. Times before zero hold the starting height.
    const float lift = p < 0 ? 31.0f : p > 1 ? 30.0f : 31.0f - p * p * (3.0f - 2.0f * p);
    const float yaw = 0.035f * std::sin(0.045f * t) + 0.025f;
    Camera cam;
    cam.origin = origin;
    cam.size = size;
    cam.yaw_sin = std::sin(yaw);
    cam.yaw_cos = std::cos(yaw);
    // Lift and back offset are the legs of a right triangle with the distance as hypotenuse, so
    // the pitch sine and cosine are plain ratios. The lift is at least 30, so the division is
    // sound.
    cam.distance = std::sqrt(lift * lift + kBackOffset * kBackOffset);
    cam.pitch_cos = lift / cam.distance;
    cam.pitch_sin = kBackOffset / cam.distance;
    // The scale follows the height alone; a wider view shows more of the scene at the same size.
    cam.focal = 0.92f * size.y;
    cam.target_y = kTargetY;
    if (lift_out) *lift_out = lift;
    return cam;
}

// `out` must have room for kMaxFaces entries. The return value is the number filled.
int collect_faces(const Camera &camera, float t, Face *out) {
    if (!std::isfinite(t)) t = 0.0f;
    int count = 0;
    const ColumnField &field = columns();
    for (int i = 0; i < kColumnCount; ++i) add_column_faces(camera, i, field[i], out, count);
    add_cube_faces(camera, t, out, count);
    return count;
}

// Sorts indices, farthest face first, and leaves the faces in place. `order` needs room for
// `count` entries, and the 16-bit indices limit the count. Depths must not be NaN, or the
// comparison breaks the ordering std::sort requires.
void paint_order(const Face *faces, int count, uint16_t *order) {
    for (int i = 0; i < count; ++i) order[i] = (uint16_t)i;
    std::sort(order, order + count, [faces](uint16_t a, uint16_t b) {
        // std::sort isn't stable; the index tie-break stops faces of equal depth from swapping
        // places between frames.
        return faces[a].depth != faces[b].depth ? faces[a].depth > faces[b].depth : a < b;
    });
}

// Slides the caster's footprint by an amount proportional to the height difference and clips it to
// the top. `out` is min x, min z, max x, max z, and is meaningful only when true is returned.
bool shadow_rect(const Column &top, const Column &caster, float out[4]) {
    if (!(caster.height > top.height) || caster.seed == top.seed) return false;
    const float dh = caster.height - top.height;
    // For a difference of 4 the shift is +1.24 in x and -0.68 in z. A caster 2.25 to the left on
    // the same row then shades a top centred on 0 from x = -0.79 to -0.22.
    const float sx = 0.31f * dh, sz = -0.17f * dh;
    out[0] = std::max(top.x - top.size_x / 2, caster.x - caster.size_x / 2 + sx);
    out[1] = std::max(top.z - top.size_z / 2, caster.z - caster.size_z / 2 + sz);
    out[2] = std::min(top.x + top.size_x / 2, caster.x + caster.size_x / 2 + sx);
    out[3] = std::min(top.z + top.size_z / 2, caster.z + caster.size_z / 2 + sz);
    return out[2] > out[0] && out[3] > out[1];
}

}  // namespace ps2_background_detail

void draw_ps2_startup_background(ImDrawList *list, ImVec2 position, ImVec2 size, float time) {
    using namespace ps2_background_detail;
    // Written as negated comparisons so that a NaN size is rejected as well.
    if (!list || !(size.x > 0) || !(size.y > 0)) return;
    // draw_orbs uses its time unchecked, so the value is cleaned here too.
    const float t = std::isfinite(time) ? time : 0.0f;
    const float px = position.x, py = position.y, w = size.x, h = size.y;
    const Camera cam = scene_camera(position, size, t);
    list->PushClipRect(position, ImVec2(px + w, py + h));
    list->AddRectFilled(position, ImVec2(px + w, py + h), kGround);

    // Soft blue glow: eight faint discs that add up towards the middle.
    const ImVec2 glow = cam.project({0, 4, 0});
    for (int n = 8; n >= 1; --n) {
        const float radius = (0.032f * (float)n + 0.12f) * h;
        // Skips discs too small to show: at a height of 3 the smallest has a radius of 0.456.
        if (radius >= 0.5f) fill_ngon(list, glow, radius, 32, kGlow);
    }

    Face faces[kMaxFaces];
    uint16_t order[kMaxFaces];
    const int count = collect_faces(cam, t, faces);
    paint_order(faces, count, order);
    for (int k = 0; k < count; ++k) {
        const Face &f = faces[order[k]];
        const ImVec2 p[4] = {cam.project(f.corners[0]), cam.project(f.corners[1]), cam.project(f.corners[2]),
                             cam.project(f.corners[3])};
        // Must be read before the fill: the vertices from here to the end of the buffer are the
        // ones fade_vertices recolours.
        const int first = list->VtxBuffer.Size;
        fill_quad(list, p, f.color);
        if (f.fade) fade_vertices(list, first, p, f.color);
        if (f.column >= 0) draw_top_details(list, cam, f.column);
    }
    draw_orbs(list, cam, t);
    draw_vignette(list, px, py, w, h);
    list->PopClipRect();
}
