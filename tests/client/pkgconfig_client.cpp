// Built with the flags of `pkg-config --cflags --libs extimage`.
#include <CExtWbmp.h>
#include <extImage.h>

#include <cstdio>

int main() {
    extImage image;
    CExtWbmp codec;
    if (image.IsValid() != 1 || codec.IsValid()) {
        std::fprintf(stderr, "pkg-config client: unexpected state\n");
        return 1;
    }
    std::printf("pkg-config client: ok\n");
    return 0;
}
