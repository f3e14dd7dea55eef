// Media pools for the DEVMODE and printer-environment tests, made apart from the driver-context
// headers.
#include "runtime/media.h"

namespace drvtest {

// Media at 600 dpi, rotation 0: Letter (1), A4 (23), the smallest custom size 3 x 5 in (17385) and the
// largest 8.5 x 14 in (17384).
GObject* MakeMediaPool() {
  auto* pool = new GMediaPool(189);
  const struct {
    const char* name;
    int16_t id;
    int16_t width, height;
  } rows[] = {{"Letter", 1, 5100, 6600}, {"A4", 23, 4960, 7016}, {"Custom minimum", 17385, 1800, 3000},
              {"Custom maximum", 17384, 5100, 8400}};
  for (const auto& row : rows) {
    pool->AddChoice(new GMedia(row.name, GShortSize{row.width, row.height},
                               GShortSize{static_cast<int16_t>(row.width - 200), static_cast<int16_t>(row.height - 200)},
                               GShortPoint{100, 100}, 0, row.id, 600, 600));
  }
  return pool;
}

// Media at 600 dpi at rotations 0 and 90 (turned: width and height exchanged): Letter (1), A4 (23),
// Legal (5, without a paper mapping in the test model) and the custom-size limits 3 x 5 in (17385) and
// 8.5 x 14 in (17384).
GObject* MakeTurnedMediaPool() {
  auto* pool = new GMediaPool(189);
  const struct {
    const char* name;
    int16_t id;
    int16_t width, height;
  } rows[] = {{"Letter", 1, 5100, 6600},
              {"A4", 23, 4960, 7016},
              {"Legal", 5, 5100, 8400},
              {"Custom minimum", 17385, 1800, 3000},
              {"Custom maximum", 17384, 5100, 8400}};
  for (int32_t rotation : {0, 90}) {
    for (const auto& row : rows) {
      const bool turned = rotation == 90;
      const int16_t w = turned ? row.height : row.width;
      const int16_t h = turned ? row.width : row.height;
      pool->AddChoice(new GMedia(row.name, GShortSize{w, h},
                                 GShortSize{static_cast<int16_t>(w - 200), static_cast<int16_t>(h - 200)},
                                 GShortPoint{100, 100}, rotation, row.id, 600, 600));
    }
  }
  return pool;
}

}  // namespace drvtest
