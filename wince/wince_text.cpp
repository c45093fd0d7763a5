// Text through FreeType with the DejaVu fonts.
#include "winsys_internal.h"
