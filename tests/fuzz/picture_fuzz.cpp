// Fuzz target: any bytes as a picture file of one format, chosen when it is
// built (PICTURE_READER: ReadPcx or ReadTga). The reader either refuses them
// or gives a picture whose pixel count matches its size and stays within
// the bound the readers promise.
#include "PcxReader.h"
#include "TgaReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    movrel::TPicture pic;
    std::string why = movrel::PICTURE_READER(data, size, pic);
    if (why.empty()) {
        if (pic.Width == 0 || pic.Height == 0 || pic.Pixels.size() != size_t(pic.Width) * pic.Height ||
            pic.Pixels.size() > movrel::kMaxPicturePixels)
            abort();
        uint32_t sum = 0;  // every pixel is read: uninitialised memory would show
        for (uint32_t p : pic.Pixels)
            sum += p;
        (void)sum;
    } else if (!pic.Pixels.empty()) {
        abort();
    }
    return 0;
}
