// The ray-traced pictures: the classic chrome spheres, the marbles slide and
// the Newton's cradle that closes the demo.
#include <cmath>

#include "art.h"
#include "raytrace.h"

namespace {

// Mostly mirror: little diffuse against a strong reflection, 0.94 together. The cradle also starts
// its brass from this and changes only colour, reflect and diffuse.
material chrome() {
    material m;
    m.colour = {0.86, 0.88, 0.92};
    m.diffuse = 0.12;
    m.specular = 1.0;
    m.shininess = 90;
    m.reflect = 0.82;
    return m;
}

// The reverse balance of chrome: the colour passed in dominates and the reflection is faint.
material gloss(vec3d colour) {
    material m;
    m.colour = colour;
    m.diffuse = 0.75;
    m.specular = 0.8;
    m.shininess = 60;
    m.reflect = 0.18;
    return m;
}

} // namespace

// Looks along +z from z = -8.2, slightly downwards, with the two far spheres at z = 4.5 and 6
// giving the floor some depth.
rgb_image art_oldstyle() {
    rt_scene s;
    material floor;
    floor.checker = 1;
    floor.colour = {0.85, 0.12, 0.08};
    floor.colour2 = {0.95, 0.88, 0.55};
    floor.scale = 1.0;
    floor.diffuse = 0.85;
    floor.reflect = 0.22;
    s.planes.push_back({{0, 1, 0}, 0, floor});

    // Each sphere's centre height equals its radius, so it just rests on the floor at y = 0.
    // Change both together, or the ball floats or sinks.
    s.spheres.push_back({{0, 1.3, 0.6}, 1.3, chrome()});
    s.spheres.push_back({{-2.5, 0.8, -0.3}, 0.8, chrome()});
    s.spheres.push_back({{2.4, 0.75, -0.9}, 0.75, chrome()});
    s.spheres.push_back({{-1.0, 0.38, -2.0}, 0.38, gloss({0.15, 0.35, 0.95})});
    s.spheres.push_back({{1.05, 0.34, -2.3}, 0.34, gloss({0.15, 0.8, 0.25})});
    s.spheres.push_back({{0.15, 0.28, -3.1}, 0.28, gloss({1.0, 0.72, 0.1})});
    s.spheres.push_back({{-4.2, 1.0, 4.5}, 1.0, chrome()});
    s.spheres.push_back({{4.6, 1.2, 6.0}, 1.2, chrome()});

    // Both lamps stand at negative z, on the camera's side, and so light the faces it sees. The
    // sun's direction points the other way, low behind the spheres.
    s.lights.push_back({{-7, 10, -6}, {0.95, 0.92, 0.85}});
    s.lights.push_back({{8, 6, -4}, {0.35, 0.38, 0.5}});
    s.horizon = {1.0, 0.78, 0.55};
    s.zenith = {0.08, 0.18, 0.55};
    s.sun_dir = vec3d{-0.4, 0.12, 1}.unit();
    s.sun_colour = {1.0, 0.85, 0.6};
    s.haze = 0.018;
    s.eye = {0.4, 2.3, -8.2};
    s.look_at = {0, 1.0, 0};
    s.fov_deg = 52;
    return rt_render(s, 320, 240);
}

rgb_image art_marbles() {
    rt_scene s;
    material floor;
    floor.checker = 1;
    floor.colour = {0.05, 0.04, 0.1};
    floor.colour2 = {0.22, 0.12, 0.3};
    floor.scale = 0.8;
    floor.diffuse = 0.6;
    floor.specular = 0.3;
    floor.reflect = 0.4;
    s.planes.push_back({{0, 1, 0}, 0, floor});

    s.spheres.push_back({{0, 1.0, 0}, 1.0, chrome()});
    const vec3d colours[] = {{1.0, 0.2, 0.2},  {1.0, 0.6, 0.1}, {1.0, 0.95, 0.2}, {0.2, 0.9, 0.3},
                             {0.2, 0.75, 1.0}, {0.3, 0.3, 1.0}, {0.8, 0.3, 1.0}};
    // Seven marbles stand evenly on a circle of radius 2.3 round the chrome ball. Neighbours are
    // about 2.0 apart and 0.9 wide, so they do not touch. The -1.2 turns the ring, putting the
    // first at about (0.83, -2.14) in x and z, near the camera. The count must match the colours
    // array.
    for (int i = 0; i < 7; ++i) {
        const double a = i * 2 * 3.14159265358979 / 7 - 1.2;
        s.spheres.push_back(
            {{std::cos(a) * 2.3, 0.45, std::sin(a) * 2.3}, 0.45, gloss(colours[i])});
    }
    s.lights.push_back({{-4, 8, -6}, {1.0, 0.92, 0.85}});
    s.lights.push_back({{6, 3, 2}, {0.4, 0.3, 0.6}});
    s.horizon = {1.0, 0.5, 0.35};
    s.zenith = {0.1, 0.04, 0.28};
    s.sun_dir = vec3d{0.3, 0.08, 1}.unit();
    s.sun_colour = {1.0, 0.75, 0.45};
    s.sun_power = 150;
    s.haze = 0.012;
    s.eye = {0, 4.4, -6.2};
    s.look_at = {0, 0.35, 0.4};
    s.fov_deg = 50;
    // Set for this picture only; the other two scenes leave samples as rt_scene has it.
    s.samples = 4;
    return rt_render(s, 160, 120);
}

rgb_image art_cradle() {
    rt_scene s;
    material table;
    table.checker = 1;
    table.colour = {0.62, 0.62, 0.7};
    table.colour2 = {0.1, 0.1, 0.2};
    table.scale = 1.5;
    table.diffuse = 0.7;
    table.specular = 0.4;
    table.reflect = 0.35;
    s.planes.push_back({{0, 1, 0}, 0, table});

    // A copy of chrome, so specular and shininess carry over and only the lines below differ.
    material frame = chrome();
    frame.colour = {1.0, 0.78, 0.4}; // brass
    frame.reflect = 0.45;
    frame.diffuse = 0.55;
    material thread;
    thread.colour = {0.9, 0.9, 0.95};
    thread.diffuse = 0.9;

    // The balls' centres hang at y = 1.35 from rails at y = 4, leaving 0.85 between ball and
    // table. The rails run at z = -1 and 1, so a ball of radius 0.5 swings freely between them.
    const double top = 4.0, depth = 1.0, half = 3.1, r = 0.5, hang = 1.35;
    for (double z : {-depth, depth}) {
        s.cylinders.push_back({{-half, top, z}, {half, top, z}, 0.07, frame});
        for (double x : {-half, half}) {
            s.cylinders.push_back({{x, 0, z}, {x, top, z}, 0.07, frame});
            // Slightly wider than the 0.07 tubes, to round off the corner where rail and post
            // meet.
            s.spheres.push_back({{x, top, z}, 0.1, frame});
        }
    }
    // A base plate under the posts.
    for (double x : {-half, half})
        s.cylinders.push_back({{x, 0.04, -depth - 0.25}, {x, 0.04, depth + 0.25}, 0.09, frame});

    // Distance from the rail height to a ball's centre, 2.65; the raised ball keeps it, so it
    // stays on its swing's arc.
    const double len = top - hang;
    for (int i = 0; i < 5; ++i) {
        // Spacing of one diameter makes resting balls touch: x runs -2, -1, 0, 1, 2.
        const double px = (i - 2) * 2 * r;
        vec3d centre{px, hang, 0};
        if (i == 0) {
            const double a = 0.62; // the first ball is out, about to swing
            // Turned about its own pivot (-2, 4), which puts the centre at about (-3.54, 1.84).
            centre = {px - len * std::sin(a), top - len * std::cos(a), 0};
        }
        s.spheres.push_back({centre, r, chrome()});
        // The point on the ball's surface facing its pivot, so the knot tilts with the raised
        // ball. From it two threads spread in a V to the rails, equally long for all five balls.
        const vec3d knot = centre + (vec3d{px, top, 0} - centre).unit() * r;
        for (double z : {-depth, depth}) s.cylinders.push_back({knot, {px, top, z}, 0.016, thread});
    }

    s.lights.push_back({{-4, 9, -8}, {1.0, 0.95, 0.88}});
    s.lights.push_back({{8, 5, 3}, {0.35, 0.4, 0.7}});
    s.ambient = {0.12, 0.12, 0.18};
    s.horizon = {0.95, 0.55, 0.35};
    s.zenith = {0.04, 0.05, 0.22};
    s.sun_dir = vec3d{-0.3, 0.1, 1}.unit();
    s.sun_colour = {1.0, 0.7, 0.4};
    s.sun_power = 80;
    s.haze = 0.015;
    s.eye = {1.4, 3.1, -7.8};
    s.look_at = {-0.3, 2.0, 0};
    s.fov_deg = 50;
    return rt_render(s, 320, 240);
}
