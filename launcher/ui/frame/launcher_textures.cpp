// Launcher textures: PNG, JPEG or TGA files made into OpenGL textures on the
// launcher's context, with size limits checked from the header before any
// pixel is decoded and an optional colour key.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "launcher_ui.h"
#include "pictures.h"
#include "user_file.h"

// Turns picture files into OpenGL textures and clears pixels near a key colour to transparent. A
// load opens and decodes the file, checks the GPU's size limit, applies the key if one is wanted,
// uploads the pixels and frees them. A load that fails gives a texture with id 0, which the free
// function ignores. Loading and freeing need the launcher's GL context to be current.
void launcher_texture_color_key(uint8_t *rgba, int width, int height, int tolerance) {
    if (!rgba || width < 1 || height < 1) return;
    const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
    const size_t count = (size_t)width * height;
    for (size_t i = 0; i < count; ++i) {
        uint8_t *p = rgba + i * 4;
        const int dr = abs(p[0] - kr), dg = abs(p[1] - kg), db = abs(p[2] - kb);
        // The distance is the largest difference of the three channels. With key 10,20,30 and
        // tolerance 8, the pixel 18,12,30 is at 8 and is cleared, while 19,20,30 is at 9 and
        // stays.
        int d = dr > dg ? dr : dg;
        if (db > d) d = db;
        if (d <= tolerance) p[3] = 0;
    }
}

namespace {

// One line for a picture refused, naming its cause.
void say_refusal(const char *path, LvkPictureRefusal why, int w, int h) {
    switch (why) {
    case kLvkPictureTooLarge:
        fprintf(stderr,
                "[launcher] %s: not shown: %d x %d is more than the %lld pixels (4096 x 4096) a picture may have\n",
                path, w, h, kLvkMaxImagePixels);
        break;
    case kLvkPictureBomb:
        fprintf(stderr,
                "[launcher] %s: not shown: its header claims %d x %d pixels, more than a file of its size can hold "
                "(a decompression bomb)\n",
                path, w, h);
        break;
    case kLvkPictureUnknown:
        fprintf(stderr, "[launcher] %s: not shown: not a PNG, JPEG or TGA picture\n", path);
        break;
    case kLvkPictureNoMemory:
        fprintf(stderr, "[launcher] %s: not shown: no memory for its pixels\n", path);
        break;
    case kLvkPictureUnreadable:
        fprintf(stderr, "[launcher] %s: not shown: the file could not be read whole\n", path);
        break;
    default:
        fprintf(stderr, "[launcher] %s: not shown: the picture is damaged\n", path);
        break;
    }
}

}  // namespace

LauncherTexture load_impl(const char *path, int key_tolerance) {
    LauncherTexture t{};
    if (!path) return t;
    FILE *f = user_file_open_noted("[launcher]", path, kLvkMaxImageFileBytes, nullptr);
    if (!f) return t;
    // The loader sizes the picture from its header and refuses one over its
    // caps before it allocates; the GPU's own limit is checked after.
    int w = 0, h = 0;
    bool cut = false;
    LvkPictureRefusal why = kLvkPictureTaken;
    uint8_t *pixels = lvk_image_load_rgba_file(f, &w, &h, &cut, &why);
    fclose(f);
    if (!pixels) {
        say_refusal(path, why, w, h);
        return t;
    }
    if (cut) fprintf(stderr, "[launcher] %s: the picture is cut short or damaged; grey past where it stops\n", path);
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // The pixel cap alone does not bound a side: 5000 x 100 is just 500000 pixels, yet a GPU
    // limited to 4096 a side cannot take it.
    if ((w > h ? w : h) > max_size) {
        fprintf(stderr, "[launcher] %s: not shown: %d x %d is past this GPU's %d pixels a side\n", path, w, h,
                (int)max_size);
        lvk_image_free(pixels);
        return t;
    }
    // Has to come before the upload, which copies the pixels as they are at that moment.
    if (key_tolerance != -1) launcher_texture_color_key(pixels, w, h, key_tolerance);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and would not draw properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering from blending in colour from the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // glTexImage2D has taken its own copy by now, so the decoded pixels can go.
    lvk_image_free(pixels);
    t.id = id;
    t.width = w;
    t.height = h;
    t.cut = cut;
    return t;
}

LauncherTexture launcher_texture_load(const char *path) { return load_impl(path, -1); }

void launcher_texture_free(LauncherTexture *texture) {
    if (!texture || texture->id == 0) return;
    GLuint id = texture->id;
    glDeleteTextures(1, &id);
    // Zeroing the id makes a second call on the same struct do nothing. Other copies of the struct
    // still hold the deleted name and must not be drawn or freed.
    texture->id = 0;
}
