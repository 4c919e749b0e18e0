// The DirectDraw stand-in over the UI layer. Setting the cooperative level
// makes the window cover the desktop; setting a mode gives the window a
// canvas of the mode's size and format; the primary surface is our own memory
// (its pitch need not be width times bytes), copied to the canvas and
// presented at each vertical-blank wait, with vsync where the system has it.
#include "platform/ddraw.h"
#include "platform/ddraw_testing.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/canvas.h"
#include "platform/ui.h"

ddraw_test_switches ddraw_test{};

// Only the address counts: the_library is the one instance, and the entry points compare handles
// with it.
struct ddraw_library {
    int unused;
};

// An object has at most one primary surface, which it frees on release. A width of 0 means no mode
// has been set, and surface creation relies on that.
struct ddraw_object {
    ui_window* window;
    uint32_t level;
    int32_t width, height, bits; // the mode set; 0 before
    ddraw_pixel_format format;   // and its pixel format
    ddraw_surface* primary;
};

// Size and format are copied from the owner when the surface is made, so a later mode change does
// not alter them; it only marks the surface lost.
struct ddraw_surface {
    ddraw_object* owner;
    int32_t width, height, bits, pitch;
    ddraw_pixel_format format;
    std::vector<uint8_t> memory;
    bool locked;
    bool lost;
};

namespace {

ddraw_test_counts counts{};
ddraw_library the_library{};
// Surfaces in order of creation, kept for the test functions. The list does not own them:
// free_surface takes a surface out before deleting it.
std::vector<ddraw_surface*> surfaces_alive;

// The modes a card of the time listed, at 16 and 32 bits.
struct mode_size {
    int32_t width, height;
};
constexpr mode_size CLASSIC_SIZES[] = {{320, 200}, {320, 240}, {400, 300},
                                       {512, 384}, {640, 480}, {800, 600}};

ddraw_pixel_format format_of(int32_t bits) {
    ddraw_pixel_format f{};
    f.size = sizeof f;
    f.flags = DDPF_RGB;
    f.rgb_bit_count = uint32_t(bits);
    if (bits == 16 && ddraw_test.rgb555) {
        f.r_mask = 0x7C00, f.g_mask = 0x03E0, f.b_mask = 0x001F;
    } else if (bits == 16) {
        f.r_mask = 0xF800, f.g_mask = 0x07E0, f.b_mask = 0x001F;
    } else {
        f.r_mask = 0xFF0000, f.g_mask = 0x00FF00, f.b_mask = 0x0000FF;
    }
    return f;
}

// Built afresh at each call, so a changed test switch shows at once. The six sizes come at 16
// bits, then at 32, then any extra modes; a mode is set by first match, so an extra one that
// repeats a listed size and depth is not reached.
std::vector<ddraw_test_mode> listed_modes() {
    std::vector<ddraw_test_mode> out;
    if (!ddraw_test.only_extra_modes)
        for (int32_t bits : {16, 32})
            for (const mode_size& m : CLASSIC_SIZES)
                out.push_back({m.width, m.height, format_of(bits)});
    for (int32_t i = 0; i < ddraw_test.extra_mode_count && ddraw_test.extra_modes; ++i)
        out.push_back(ddraw_test.extra_modes[i]);
    return out;
}

uint32_t canvas_format(const ddraw_pixel_format& f) {
    // The green mask tells the two 16-bit layouts apart: 0x03E0 is five bits wide, 0x07E0 six.
    if (f.rgb_bit_count == 16) return f.g_mask == 0x03E0 ? UI_PIXELS_RGB555 : UI_PIXELS_RGB565;
    if (f.rgb_bit_count == 32 && f.r_mask == 0xFF0000 && f.b_mask == 0xFF)
        return UI_PIXELS_ARGB8888;
    return 0; // a format the screen cannot show
}

dd_result create_object(const void*, ddraw_object** out, void*) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (ddraw_test.create_result) return ddraw_test.create_result;
    if (!ui_init()) return DDERR_GENERIC; // no display at all
    *out = new (std::nothrow) ddraw_object{};
    if (!*out) return DDERR_OUTOFMEMORY;
    ++counts.objects;
    return DD_OK;
}

// Both ways of releasing a surface end here. The owner's pointer is cleared first, or releasing
// the object later would free the surface a second time. The owner must therefore still be alive.
void free_surface(ddraw_surface* s) {
    if (s->owner && s->owner->primary == s) s->owner->primary = nullptr;
    std::erase(surfaces_alive, s);
    delete s;
    --counts.surfaces;
}

} // namespace

ddraw_library* ddraw_load_library(const char* name) {
    // Counts every attempt, including those refused below; libraries_loaded counts only successes
    // and is what freeing takes down again.
    ++counts.library_loads;
    if (ddraw_test.no_library || !name || std::strcmp(name, "ddraw.dll") != 0) return nullptr;
    ++counts.libraries_loaded;
    return &the_library;
}

ddraw_proc ddraw_get_proc(ddraw_library* lib, const char* name) {
    if (lib != &the_library || !name || ddraw_test.no_create_entry) return nullptr;
    if (std::strcmp(name, "DirectDrawCreate") != 0) return nullptr;
    // The cast only carries the pointer. The caller must cast it back to ddraw_create_fn before
    // calling, as a call through another function type is undefined.
    return reinterpret_cast<ddraw_proc>(create_object);
}

void ddraw_free_library(ddraw_library* lib) {
    if (lib == &the_library) --counts.libraries_loaded;
}

uint32_t ddraw_release(ddraw_object* dd) {
    if (!dd) return 0;
    // The surface goes before the object, because free_surface writes through the owner pointer.
    // There is no reference count: one release ends the object, whatever was handed out.
    if (dd->primary) free_surface(dd->primary);
    // The desktop comes back as it was.
    if (dd->level & DDSCL_FULLSCREEN) ui_set_fullscreen(dd->window, 0);
    delete dd;
    --counts.objects;
    return 0;
}

dd_result ddraw_enum_display_modes(ddraw_object* dd, uint32_t, const ddraw_surface_desc*,
                                   void* context, ddraw_enum_modes_fn callback) {
    if (!dd || !callback) return DDERR_INVALIDPARAMS;
    ++counts.enumerations;
    if (ddraw_test.enum_result) return ddraw_test.enum_result;
    for (const ddraw_test_mode& m : listed_modes()) {
        // The description lives only for this turn of the loop, so a callback that wants to keep a
        // mode must copy it. Stopping early still returns DD_OK.
        ddraw_surface_desc desc{};
        desc.size = sizeof desc;
        desc.flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.width = m.width;
        desc.height = m.height;
        desc.pixel_format = m.format;
        if (callback(&desc, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

dd_result ddraw_set_cooperative_level(ddraw_object* dd, ui_window* window, uint32_t flags) {
    if (!dd) return DDERR_INVALIDOBJECT;
    if (ddraw_test.cooperative_result) return ddraw_test.cooperative_result;
    // Exclusive and fullscreen come together, and need a window to own the screen.
    const bool exclusive = flags & DDSCL_EXCLUSIVE, fullscreen = flags & DDSCL_FULLSCREEN;
    // With a window, 0x11 (exclusive and fullscreen) passes, while 0x01 or 0x10 alone is refused.
    // Flags with neither bit pass even without a window.
    if (exclusive != fullscreen || (exclusive && !window)) return DDERR_INVALIDPARAMS;
    // The window is switched before anything is stored, so a refusal leaves the object's previous
    // window and level in place.
    if (fullscreen && !ui_set_fullscreen(window, 1)) return DDERR_GENERIC;
    dd->window = window;
    dd->level = flags;
    return DD_OK;
}

dd_result ddraw_set_display_mode(ddraw_object* dd, int32_t width, int32_t height,
                                 int32_t bits_per_pixel) {
    if (!dd) return DDERR_INVALIDOBJECT;
    if (!(dd->level & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
    if (ddraw_test.display_mode_result) return ddraw_test.display_mode_result;
    const ddraw_test_mode* found = nullptr;
    // Held in a named vector because found points into it and is read again after the search.
    const std::vector<ddraw_test_mode> modes = listed_modes();
    for (const ddraw_test_mode& m : modes)
        if (m.width == width && m.height == height &&
            int32_t(m.format.rgb_bit_count) == bits_per_pixel) {
            found = &m;
            break;
        }
    if (!found) return DDERR_UNSUPPORTEDMODE;
    // A mode can be listed and matched yet still be refused here: an extra 8-bit mode has no
    // canvas format. The object's fields change only once the canvas exists, so a failure leaves
    // the recorded mode as it was.
    const uint32_t format = canvas_format(found->format);
    if (!format || !ui_canvas_create(dd->window, width, height, format))
        return DDERR_UNSUPPORTEDMODE;
    ++counts.mode_sets;
    dd->width = width, dd->height = height, dd->bits = bits_per_pixel;
    dd->format = found->format;
    // Surfaces made for the old mode cannot be used in the new one.
    if (dd->primary) dd->primary->lost = true;
    return DD_OK;
}

dd_result ddraw_create_surface(ddraw_object* dd, const ddraw_surface_desc* desc,
                               ddraw_surface** out, void*) {
    if (!dd) return DDERR_INVALIDOBJECT;
    if (!desc || !out || desc->size != sizeof *desc) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (ddraw_test.surface_result) return ddraw_test.surface_result;
    if (!(desc->flags & DDSD_CAPS) || !(desc->caps & DDSCAPS_PRIMARYSURFACE))
        return DDERR_INVALIDPARAMS; // the primary surface is the only kind we make
    // The old surface has to be released before another can be made, even if it is lost.
    if (dd->primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
    if (!dd->width) return DDERR_NOEXCLUSIVEMODE;
    ddraw_surface* s = new (std::nothrow) ddraw_surface{};
    if (!s) return DDERR_OUTOFMEMORY;
    s->owner = dd;
    s->width = dd->width;
    s->height = dd->height;
    s->bits = dd->bits;
    s->format = dd->format;
    // Rows are 8-byte aligned, and the tests may pad them further.
    s->pitch = (dd->width * (dd->bits / 8) + 7) / 8 * 8 + ddraw_test.pitch_padding;
    // The vector reports a shortage by throwing, which becomes a result code here. The surface is
    // not yet listed, counted or linked to its owner, so a plain delete undoes everything.
    try {
        s->memory.assign(size_t(s->pitch) * size_t(s->height), 0);
    } catch (const std::bad_alloc&) {
        delete s;
        return DDERR_OUTOFMEMORY;
    }
    surfaces_alive.push_back(s);
    ++counts.surfaces;
    dd->primary = s;
    *out = s;
    return DD_OK;
}

// This is the only place where the surface's memory reaches the canvas, so drawing shows at the
// next wait, not at unlock.
dd_result ddraw_wait_for_vertical_blank(ddraw_object* dd, uint32_t flags, void*) {
    if (!dd) return DDERR_INVALIDOBJECT;
    if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_INVALIDPARAMS;
    ++counts.vblank_waits;
    const ddraw_surface* s = dd->primary;
    int32_t pitch = 0;
    auto* canvas = static_cast<uint8_t*>(ui_canvas_pixels(dd->window, &pitch));
    if (!s || !canvas) {
        ui_pace(0); // nothing on the screen to show: only the wait
        return DD_OK;
    }
    // Only the pixels of a row are copied, never its padding, and each side steps by its own
    // pitch. For 321 pixels at 16 bits the surface steps 648 bytes, the canvas 642, and 642 are
    // copied.
    const size_t row = size_t(std::min(pitch, s->width * (s->bits / 8)));
    for (int32_t y = 0; y < s->height; ++y)
        std::memcpy(canvas + size_t(y) * size_t(pitch), s->memory.data() + size_t(y) * s->pitch,
                    row);
    ui_canvas_present(dd->window, 0); // waits for the refresh (or paces to 60 Hz)
    return DD_OK;
}

uint32_t ddraw_surface_release(ddraw_surface* s) {
    if (s) free_surface(s);
    return 0;
}

dd_result ddraw_surface_get_pixel_format(ddraw_surface* s, ddraw_pixel_format* out) {
    if (!s) return DDERR_INVALIDOBJECT;
    if (ddraw_test.pixel_format_result) return ddraw_test.pixel_format_result;
    if (!out || out->size != sizeof *out) return DDERR_INVALIDPARAMS;
    *out = s->format;
    return DD_OK;
}

dd_result ddraw_surface_lock(ddraw_surface* s, const void* rect, ddraw_surface_desc* desc, uint32_t,
                             void*) {
    if (!s) return DDERR_INVALIDOBJECT;
    if (rect || !desc || desc->size != sizeof *desc) return DDERR_INVALIDPARAMS;
    // Counted before the checks below, so attempts that meet a lost or busy surface count too.
    ++counts.locks;
    if (s->lost) return DDERR_SURFACELOST;
    // Locks do not nest: a second one fails until the surface is unlocked.
    if (s->locked) return DDERR_SURFACEBUSY;
    s->locked = true;
    desc->flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
    desc->width = s->width;
    desc->height = s->height;
    desc->pitch = s->pitch;
    // The surface's own memory, not a copy. It is sized once at creation, so the address stays the
    // same from lock to lock until the surface is released.
    desc->surface = s->memory.data();
    desc->pixel_format = s->format;
    return DD_OK;
}

dd_result ddraw_surface_unlock(ddraw_surface* s, void*) {
    if (!s) return DDERR_INVALIDOBJECT;
    if (!s->locked) return DDERR_NOTLOCKED;
    s->locked = false;
    return DD_OK;
}

// Clears the lost mark and nothing else: the memory keeps its address and contents, and the size
// stays that of the mode the surface was made for.
dd_result ddraw_surface_restore(ddraw_surface* s) {
    if (!s) return DDERR_INVALIDOBJECT;
    ++counts.restores;
    if (ddraw_test.restore_fails) return DDERR_WRONGMODE;
    s->lost = false;
    return DD_OK;
}

const ddraw_test_counts& ddraw_test_counters() {
    return counts;
}

// The counts of things alive are carried over because later releases still take them down: with
// one surface alive, a count reset to 0 would end at -1.
void ddraw_test_reset() {
    ddraw_test = {};
    const ddraw_test_counts alive = counts;
    counts = {};
    counts.libraries_loaded = alive.libraries_loaded;
    counts.objects = alive.objects;
    counts.surfaces = alive.surfaces;
}

// Sets only the mark, so the next lock returns DDERR_SURFACELOST until the surface is restored.
void ddraw_test_lose_surfaces() {
    for (ddraw_surface* s : surfaces_alive) s->lost = true;
}

// Shows the surface made last if several objects have one. With none alive the output arguments
// are left untouched, so check for null before reading them. The pointer is good until that
// surface is released.
const uint8_t* ddraw_test_screen(int32_t* width, int32_t* height, int32_t* pitch, int32_t* bits) {
    if (surfaces_alive.empty()) return nullptr;
    const ddraw_surface* s = surfaces_alive.back();
    if (width) *width = s->width;
    if (height) *height = s->height;
    if (pitch) *pitch = s->pitch;
    if (bits) *bits = s->bits;
    return s->memory.data();
}
