// read_bmp_raw: reads one BMP file, headers and pixel rows as stored, into a BmpImage.
#pragma once

#include "bmp_image.h"

enum BmpRawStatus {
    BMP_RAW_OK,             // headers and pixel rows read
    BMP_RAW_NOT_SUPPORTED,  // not an uncompressed bottom-up 24-bit BMP with rows at offset 54
    BMP_RAW_TOO_LARGE,      // the headers claim more pixel bytes than the file can back
};

// Reads the 54 header bytes and, for a supported image, the height x row size pixel bytes
// that follow them; closes fd in every case. Supported means: biSize 40, bfOffBits 54,
// biCompression 0, biBitCount 24, width >= 0, height >= 0. Bytes missing from a short file
// read as zero. Pixels are read (and allocated) only with BMP_RAW_OK.
BmpRawStatus read_bmp_raw(int fd, BmpImage& image);
