#include "bitstream/Shuffle.h"

#include <numeric>
#include <span>

#include "mp4enc/Status.h"
#include "records/MacroblockGrid.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// One coordinate of a sublattice: every `step`-th line, from a phase that changes with odd runs.
struct Stepping {
  uint32_t step;
  uint32_t phase;
  uint32_t oddRunShift;

  uint32_t At(uint32_t index, uint32_t run) const {
    return index * step + (run % 2 * oddRunShift + phase) % step;
  }
};

/// A regular subset of the macroblocks, in the first or second half of the picture's rows.
struct Sublattice {
  uint32_t half;
  Stepping row;
  Stepping column;
};

constexpr Sublattice kProgressiveYCbCr[] = {
    {0, {1, 0, 0}, {4, 0, 3}},
    {0, {1, 0, 0}, {4, 1, 1}},
    {0, {1, 0, 0}, {4, 2, 3}},
    {0, {1, 0, 0}, {4, 3, 1}},
};
constexpr Sublattice kProgressiveRgb[] = {
    {0, {2, 0, 1}, {4, 0, 3}}, {0, {2, 0, 1}, {4, 1, 1}}, {0, {2, 1, 1}, {4, 3, 1}},
    {0, {2, 1, 1}, {4, 2, 3}}, {0, {2, 1, 1}, {4, 1, 1}}, {0, {2, 1, 1}, {4, 0, 3}},
    {0, {2, 0, 1}, {4, 2, 3}}, {0, {2, 0, 1}, {4, 3, 1}},
};
constexpr Sublattice kTwoFieldYCbCr[] = {
    {0, {1, 0, 0}, {2, 0, 1}},
    {0, {1, 0, 0}, {2, 1, 1}},
    {1, {1, 0, 0}, {2, 0, 1}},
    {1, {1, 0, 0}, {2, 1, 1}},
};
constexpr Sublattice kTwoFieldRgb[] = {
    {0, {1, 0, 1}, {4, 0, 3}}, {0, {1, 0, 1}, {4, 1, 1}}, {0, {1, 0, 1}, {4, 2, 3}},
    {0, {1, 0, 1}, {4, 3, 1}}, {1, {1, 0, 1}, {4, 0, 3}}, {1, {1, 0, 1}, {4, 1, 1}},
    {1, {1, 0, 1}, {4, 2, 3}}, {1, {1, 0, 1}, {4, 3, 1}},
};

/// The unit rows form bands, and the rows of a band take turns among its sublattices. Within a
/// sublattice, consecutive units lie shuffleRowFactor slots apart.
void Scatter(const FormatRecord& format, ShuffleOrder& order) {
  const MacroblockGrid grid(format);
  // A 720-line picture is ordered like the first field of an interlaced one of twice its size.
  const uint32_t scale = Is720pYCbCrFormat(format) ? 2 : 1;
  const bool twoFields = format.isInterlace || scale == 2;
  const uint32_t rows = grid.macroblockRows * scale;

  using Table = std::span<const Sublattice>;
  const Table table = format.isRGB ? (twoFields ? Table(kTwoFieldRgb) : Table(kProgressiveRgb))
                                   : (twoFields ? Table(kTwoFieldYCbCr) : Table(kProgressiveYCbCr));
  const uint32_t bands = twoFields ? 4 : 2;
  const uint32_t bandRows = grid.unitRows * scale / bands;
  const uint32_t turns = static_cast<uint32_t>(table.size()) / bands;
  const uint32_t runWidth = grid.macroblocksPerRow / table[0].column.step;
  const uint32_t runs = twoFields || format.isRGB ? rows / 2 : rows;

  for (uint32_t unit = 0; unit < grid.unitCount; ++unit) {
    const uint32_t unitRow = unit / grid.unitsPerRow;
    const Sublattice& lattice = table[unitRow / bandRows * turns + unitRow % turns];
    const uint32_t rank = unitRow % bandRows / turns * grid.unitsPerRow + unit % grid.unitsPerRow;
    const uint32_t slot = rank * format.shuffleRowFactor % (runWidth * runs);
    const uint32_t run = slot / runWidth;
    const uint32_t row = lattice.half * runs + lattice.row.At(run, run);
    order[unit] = row * grid.macroblocksPerRow + lattice.column.At(slot % runWidth, run);
  }
}

}  // namespace

int CShuffle::Build(bool shuffle) {
  if (shuffle && !format_.isRGB && !format_.isHorizontalHalfResolutionColour) {
    return kUnsupportedFormat;
  }
  order_.resize(MacroblockGrid(format_).unitCount);
  if (shuffle) {
    Scatter(format_, order_);
  } else {
    std::iota(order_.begin(), order_.end(), 0);
  }
  lists_ = ShuffleLists(order_);
  return kOk;
}

}  // namespace quarn_ostel_zi4dov_encoder
