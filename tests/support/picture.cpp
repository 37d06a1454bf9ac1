// SPDX-License-Identifier: MIT
#include "support/picture.h"

namespace {

// The picture with row y repeated copies(y) times and every column scale times.
template <typename Copies>
Picture Repeated(const Picture& picture, int scale, Copies copies) {
  Picture repeated{picture.width * scale, 0, {}};
  for (int y = 0; y < picture.height; ++y) {
    const int row_copies = copies(y);
    repeated.height += row_copies;
    for (int copy = 0; copy < row_copies; ++copy) {
      for (int x = 0; x < repeated.width; ++x) {
        repeated.colours.push_back(picture.At(x / scale, y));
      }
    }
  }
  return repeated;
}

}  // namespace

Picture Enlarged(const Picture& picture, int scale) {
  return Repeated(picture, scale, [scale](int) { return scale; });
}

Picture WithFifthRowsTwice(const Picture& picture) {
  return Repeated(picture, 1, [](int y) { return y % 5 == 4 ? 2 : 1; });
}
