// The image decoders' entry point. Until the PNG, GIF, WBMP and JPEG decoders are in, no data
// decodes: Image.createImage(byte[], ...) then refuses the data with IllegalArgumentException.
#include "lcdui/lcdui_services.h"

namespace vorn {

int32_t jpl_lcdui_decodeImage(ImageSink*, const uint8_t**, int32_t) { return 0; }

}  // namespace vorn
