#pragma once

#include <string>

class TIndexedImage;

// The picture as a GIF89a file: one frame, the palette as the global
// colour table (at most 256 colours), LZW-compressed pixels.
std::string EncodeGif(const TIndexedImage& image);
