/*
 * Looks the code page up in a fixed switch: 0 is the real answer for 1252, while an unlisted page
 * such as 65001 gives 255.
 */
#include "core/charset.h"

uint8_t CodePageToCharset(uint32_t codePage) {
  switch (codePage) {
    case 874: return 222;
    case 932: return 128;
    case 936: return 134;
    case 949: return 129;
    case 950: return 136;
    case 1250: return 238;
    case 1251: return 204;
    case 1252: return 0;
    case 1253: return 161;
    case 1254: return 162;
    case 1255: return 177;
    case 1256: return 178;
    case 1257: return 186;
    case 1361: return 130;
    default: return kOtherCharset;
  }
}
