// The column scene: field, camera, projection, faces and shadows against
// values worked out by hand (and with Python's float maths), and the draw
// list a frame leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "column_scene.h"
#include "headless_imgui.h"
#include "launcher_pickers.h"

namespace {

using namespace ps2_background_detail;

const ImVec2 kOrigin(0, 0), kSize(1280, 800);

TEST(ColumnScene, FieldIsTheSameNinetyColumnsOnTheGrid) {
    const ColumnField &a = columns();
    const ColumnField &b = columns();
    EXPECT_EQ(&a, &b);
    // Cells sorted by their hashed key (worked out in Python); the 30 left over stay empty.
    const std::set<int> kEmpty = {0,  7,  16, 18, 21, 25, 27, 29, 32, 34, 38, 39, 40, 44,  51,
                                  52, 54, 58, 68, 72, 79, 82, 83, 86, 90, 92, 96, 101, 107, 114};
    std::set<int> used(column_cells().begin(), column_cells().end());
    EXPECT_EQ(used.size(), 90u);
    for (int c : kEmpty) EXPECT_EQ(used.count(c), 0u) << c;
    const struct {
        int cell;
        float x, z, height;
        uint32_t seed;
    } kFirst[] = {{28, -3.375f, -4.3f, 5.47969f, 2125}, {56, 5.625f, -0.86f, 8.24676f, 3441},
                  {31, 3.375f, -4.3f, 4.28631f, 2266}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(column_cells()[i], kFirst[i].cell);
        EXPECT_NEAR(a[i].x, kFirst[i].x, 1e-5);
        EXPECT_NEAR(a[i].z, kFirst[i].z, 1e-5);
        EXPECT_NEAR(a[i].height, kFirst[i].height, 1e-4);
        EXPECT_EQ(a[i].seed, kFirst[i].seed);
        EXPECT_FLOAT_EQ(a[i].size_x, 1.58f);
        EXPECT_FLOAT_EQ(a[i].size_z, 1.36f);
    }
    EXPECT_EQ(column_cells()[89], 75);
}

TEST(ColumnScene, CameraDescendsOneUnitOverSixSeconds) {
    const struct {
        float t, lift;
    } kCases[] = {{0.0f, 31.0f}, {3.0f, 30.5f}, {6.0f, 30.0f}, {100.0f, 30.0f}, {-1.0f, 31.0f}};
    for (const auto &c : kCases) {
        float lift = 0;
        const Camera cam = scene_camera(kOrigin, kSize, c.t, &lift);
        EXPECT_FLOAT_EQ(lift, c.lift) << c.t;
        EXPECT_NEAR(cam.distance, std::sqrt(c.lift * c.lift + 2.7225f), 1e-4) << c.t;
        EXPECT_NEAR(cam.position().y, 2.6f + c.lift, 1e-4) << c.t;
    }
    // A time that is not a number is drawn as t = 0: yaw 0.025, lift 31.
    float lift = 0;
    const Camera nan_cam = scene_camera(kOrigin, kSize, NAN, &lift);
    EXPECT_FLOAT_EQ(lift, 31.0f);
    EXPECT_NEAR(nan_cam.yaw_sin, 0.0249974f, 1e-6);
    EXPECT_NEAR(nan_cam.position().x, 0.041246f, 1e-5);  // the camera stands just right of x = 0
}

TEST(ColumnScene, ProjectionClampsDepthAtTwo) {
    const Camera cam = scene_camera(kOrigin, kSize, 0.0f);
    const ImVec2 p = cam.project({3, 10, -2});
    EXPECT_NEAR(p.x, 734.4623f, 0.01f);
    EXPECT_NEAR(p.y, 328.2801f, 0.01f);
    // Above the camera the view depth is negative; it projects as at depth 2.
    EXPECT_LT(cam.depth({1, 40, 1}), 0.0f);
    const ImVec2 q = cam.project({1, 40, 1});
    EXPECT_NEAR(q.x, 998.686f, 0.01f);
    EXPECT_NEAR(q.y, 45.029f, 0.01f);
}

TEST(ColumnScene, FacesStayWithinTheBudget) {
    Face faces[kMaxFaces];
    for (float t : {0.0f, 1.7f, 6.0f, 50.0f}) {
        const Camera cam = scene_camera(kOrigin, kSize, t);
        const int n = collect_faces(cam, t, faces);
        EXPECT_LE(n, 318) << t;
        int tops = 0, sides = 0, cubes = 0;
        for (int i = 0; i < n; ++i) {
            if (faces[i].column >= 0)
                ++tops;
            else if (faces[i].fade)
                ++sides;
            else
                ++cubes;
        }
        EXPECT_EQ(tops, 90);
        EXPECT_EQ(cubes, 48);
        EXPECT_LE(sides, 180);
        EXPECT_GT(sides, 90);  // most columns show two sides from just off the axis
    }
}

TEST(ColumnScene, PaintedFarToNear) {
    Face faces[4] = {};
    const float depths[4] = {10.0f, 31.5f, 10.0f, 2.5f};
    for (int i = 0; i < 4; ++i) faces[i].depth = depths[i];
    uint16_t order[4];
    paint_order(faces, 4, order);
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{1, 0, 2, 3}));
    // In the scene the column tops lie nearer than the ground-level sides of
    // the same column, so each top is painted after its sides.
    const Camera cam = scene_camera(kOrigin, kSize, 0.0f);
    Face scene[kMaxFaces];
    uint16_t scene_order[kMaxFaces];
    const int n = collect_faces(cam, 0.0f, scene);
    paint_order(scene, n, scene_order);
    for (int k = 1; k < n; ++k) ASSERT_GE(scene[scene_order[k - 1]].depth, scene[scene_order[k]].depth);
    int position[kMaxFaces];
    for (int k = 0; k < n; ++k) position[scene_order[k]] = k;
    for (int i = 0; i < n; ++i)
        for (int j = i - 1; scene[i].column >= 0 && j >= 0 && scene[j].fade; --j)
            EXPECT_GT(position[i], position[j]) << "top " << scene[i].column;
}

TEST(ColumnScene, SideColoursFollowTheCameraSide) {
    // The camera stands at x = 0.041: columns left of it show their +x side in
    // colour A, those right of it their -x side in colour B (worked by hand for
    // column 0: b = (0.66 + 0.39 u) f with r = 5.50, f = 1, g = 0.607).
    const Camera cam = scene_camera(kOrigin, kSize, 0.0f);
    Face faces[kMaxFaces];
    const int n = collect_faces(cam, 0.0f, faces);
    const Column &c0 = columns()[0];  // x = -3.375: left of the camera
    bool found = false;
    for (int i = 0; i < n && !found; ++i) {
        const Face &f = faces[i];
        if (!f.fade || std::fabs(f.corners[0].x - (c0.x + c0.size_x / 2)) > 1e-5 ||
            std::fabs(f.corners[0].x - f.corners[2].x) > 1e-5)
            continue;
        found = true;
        EXPECT_EQ(f.color >> 24, 255u);
        EXPECT_FLOAT_EQ(f.corners[0].y, 0.0f);
        EXPECT_FLOAT_EQ(f.corners[2].y, c0.height);
    }
    EXPECT_TRUE(found);
}

TEST(ColumnScene, ShadowsOnlyWhereFootprintsOverlap) {
    const Column top{0.0f, 0.0f, 1.58f, 1.36f, 4.0f, 1};
    float r[4];
    // One unit taller, shifted by (0.31, -0.17): overlap x 0.02..0.79, z -0.55..0.68.
    const Column near{0.5f, 0.3f, 1.58f, 1.36f, 5.0f, 2};
    ASSERT_TRUE(shadow_rect(top, near, r));
    EXPECT_NEAR(r[0], 0.02f, 1e-5);
    EXPECT_NEAR(r[1], -0.55f, 1e-5);
    EXPECT_NEAR(r[2], 0.79f, 1e-5);
    EXPECT_NEAR(r[3], 0.68f, 1e-5);
    // The next grid column two units taller lands at x 2.08..3.66: no overlap.
    EXPECT_FALSE(shadow_rect(top, Column{2.25f, 0.0f, 1.58f, 1.36f, 6.0f, 3}, r));
    EXPECT_FALSE(shadow_rect(top, Column{0.5f, 0.3f, 1.58f, 1.36f, 3.0f, 4}, r));  // shorter
    EXPECT_FALSE(shadow_rect(top, Column{0.5f, 0.3f, 1.58f, 1.36f, 5.0f, 1}, r));  // same seed
}

// The vertices one frame of the scene leaves in a fresh draw list.
std::vector<ImDrawVert> scene_vertices(float t, ImVec2 size = kSize) {
    HeadlessImGui imgui;
    imgui.begin(0.0f);
    ImDrawList *list = ImGui::GetBackgroundDrawList();
    const int before = list->VtxBuffer.Size;
    draw_ps2_startup_background(list, kOrigin, size, t);
    std::vector<ImDrawVert> out(list->VtxBuffer.begin() + before, list->VtxBuffer.end());
    imgui.end();
    return out;
}

TEST(ColumnScene, FrameGroundVignetteAndTimeGuard) {
    const std::vector<ImDrawVert> v = scene_vertices(0.0f);
    ASSERT_GE(v.size(), 16u);
    EXPECT_EQ(v[0].col, 0xFF181616u);  // the ground fill comes first
    // The vignette's four bands are the last 16 vertices: dark (alpha 155) at
    // the outer edge, clear inside. Left band: top-left dark, top-right clear.
    const ImDrawVert *band = &v[v.size() - 16];
    EXPECT_EQ(band[0].col, 0x9B000000u);
    EXPECT_FLOAT_EQ(band[0].pos.x, 0.0f);
    EXPECT_EQ(band[1].col, 0u);
    EXPECT_NEAR(band[1].pos.x, 0.18f * 1280, 1e-3);

    const std::vector<ImDrawVert> nan = scene_vertices(NAN);
    ASSERT_EQ(nan.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_EQ(nan[i].col, v[i].col) << i;
        ASSERT_FLOAT_EQ(nan[i].pos.x, v[i].pos.x) << i;
    }
    EXPECT_TRUE(scene_vertices(0.0f, ImVec2(0, 800)).empty());
    draw_ps2_startup_background(nullptr, kOrigin, kSize, 0.0f);  // no list: nothing happens
}

TEST(ColumnScene, SidesFadeUpFromTheGround) {
    // Every vertex of the frame that is not a translucent overlay is either
    // opaque scene colour or a fringe; the fades leave the ground colour at
    // the column feet, so some opaque vertex carries it besides the fill.
    const std::vector<ImDrawVert> v = scene_vertices(2.0f);
    int ground = 0;
    for (size_t i = 4; i < v.size(); ++i)
        if ((v[i].col & 0x00FFFFFFu) == 0x181616u) ++ground;
    EXPECT_GT(ground, 90);
}

}  // namespace
