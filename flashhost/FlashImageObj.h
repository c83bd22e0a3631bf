// One image of a "load_images" command, as the flash script sees it.
#pragma once

#include <cstdint>
#include <string>

struct FlashImageObj {
    std::string path;    // the image file path
    uint32_t order = 0;  // passed to the script as given; the host neither sorts nor checks it
};
