// Writes the animated GIF of the animation benchmarks (animation_gif.h):
// make_animation_gif OUT.gif [WIDTH HEIGHT FRAMES DELAY]
#include <cstdio>
#include <cstdlib>

#include "animation_gif.h"

int main(int argc, char **argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: make_animation_gif OUT.gif [WIDTH HEIGHT FRAMES DELAY]\n");
        return 2;
    }
    const int width = argc == 6 ? std::atoi(argv[2]) : 800;
    const int height = argc == 6 ? std::atoi(argv[3]) : 600;
    const int frames = argc == 6 ? std::atoi(argv[4]) : 20;
    const int delay = argc == 6 ? std::atoi(argv[5]) : 5;
    if (width < 1 || height < 1 || frames < 1 || delay < 0) return 2;
    return benchgif::writeAnimatedGif(argv[1], width, height, frames, delay) ? 0 : 1;
}
