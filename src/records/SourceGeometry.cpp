/*
 * Turns a format and the description of the host's buffers into sample offsets for macroblock
 * regions and 8x8 blocks, with codes for those that the picture edge cuts. MacroblockLayout comes
 * first, since it fixes the sizes, steps and pitches that FieldPlane reads. FillSourceGeometry
 * then walks fields, components and positions, and stores what FieldPlane::Place returns.
 * MinimumBufferSizes works from the same strides but needs no layout.
 */
#include "records/SourceGeometry.h"

#include <algorithm>
#include <limits>

#include "records/MacroblockGrid.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

uint32_t PaddedWidth(const FormatRecord& format) {
  return 16 * MacroblockGrid(format).macroblocksPerRow;
}

// A stride of -1 stands for lines padded to whole macroblocks: 1000 pixels take 63 macroblocks,
// which makes 1008.
uint32_t LineStride(const FormatRecord& format, const BasicControl& control) {
  return control.lineStride == -1 ? PaddedWidth(format) : static_cast<uint32_t>(control.lineStride);
}

uint32_t HorizontalDivisor(const FormatRecord& format, uint32_t component) {
  return component != 0 && format.isHorizontalHalfResolutionColour ? 2 : 1;
}

uint32_t VerticalDivisor(const FormatRecord& format, uint32_t component) {
  return component != 0 && format.isVerticalHalfResolutionColour ? 2 : 1;
}

uint32_t SampleStep(const BasicControl& control, uint32_t component) {
  return component == 0 ? control.componentStep : control.colourComponentStep;
}

/// Samples from a line of the frame to the next.
uint64_t FramePitch(const FormatRecord& format, const BasicControl& control, uint32_t component) {
  // The multiplication is done in 64 bits, because stride times step can exceed 32.
  return uint64_t{LineStride(format, control)} * SampleStep(control, component) /
         HorizontalDivisor(format, component);
}

/// One component of one field.
class FieldPlane {
 public:
  FieldPlane(const FormatRecord& format, const MacroblockLayout& layout, uint32_t component,
             uint32_t field)
      : layout_(layout.components[component]),
        columns_(format.pixelsPerLine / HorizontalDivisor(format, component)) {
    const uint32_t fields = MacroblockGrid(format).fieldCount;
    const uint32_t frameLines = format.pictureLines / VerticalDivisor(format, component);
    // Rounds up for field 0, which gets the odd line: 5 frame lines leave 3 to field 0 and 2 to
    // field 1.
    lines_ = (frameLines - field + fields - 1) / fields;
    // The layout's linePitch skips the lines of the other field, so dividing it by the field count
    // gives back the frame pitch: field 1 starts one frame line below field 0.
    origin_ = field * (layout_.linePitch / fields);
  }

  struct Placement {
    uint32_t sampleOffset;
    bool full;
    uint8_t edgeCode;
  };

  Placement Place(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const {
    // Past this test at least one column and one line lie inside, so a cut is never 0, and a zero
    // nibble can stand for an uncut side.
    if (x >= columns_ || y >= lines_) return {0, false, 0};
    const uint32_t cutColumns = x + width > columns_ ? columns_ - x : 0;
    const uint32_t cutLines = y + height > lines_ ? lines_ - y : 0;
    // A cut is smaller than the side of the area, thus at most 15, and fits its nibble. In a field
    // of 540 lines, the luma region at y = 528 has 12 lines inside and gets code 12 if no column
    // is cut.
    const auto edgeCode = static_cast<uint8_t>(cutColumns << 4 | cutLines);
    return {origin_ + y * layout_.linePitch + x * layout_.sampleStep, edgeCode == 0, edgeCode};
  }

 private:
  ComponentLayout layout_;
  uint32_t columns_;
  uint32_t lines_;
  uint32_t origin_;
};

void PlaceComponent(const FieldPlane& plane, const MacroblockLayout& layout, uint32_t component,
                    uint32_t column, uint32_t row, MacroblockData& record) {
  const ComponentLayout& region = layout.components[component];
  const uint32_t x = column * region.width;
  const uint32_t y = row * region.height;

  const FieldPlane::Placement whole = plane.Place(x, y, region.width, region.height);
  record.regionSampleOffset[component] = whole.sampleOffset;
  record.fullRegion[component] = whole.full;
  record.regionEdgeCode[component] = whole.edgeCode;

  for (uint32_t block = 0; block < layout.blockCount; ++block) {
    if (MacroblockLayout::ComponentOfBlock(block) != component) continue;
    // Blocks are placed on their own because the edge may spare some of them: at y = 528 of 540
    // lines, the upper luma blocks end at 536 and are full, while the lower ones keep 4 lines.
    const FieldPlane::Placement placed =
        plane.Place(x + 8 * MacroblockLayout::ColumnOfBlock(block),
                    y + 8 * MacroblockLayout::HalfOfBlock(block), 8, 8);
    record.blockSampleOffset[block] = placed.sampleOffset;
    record.fullBlock[block] = placed.full;
    record.blockEdgeCode[block] = placed.edgeCode;
  }
}

}  // namespace

MacroblockLayout::MacroblockLayout(const FormatRecord& format, const BasicControl& control) {
  const uint32_t fields = MacroblockGrid(format).fieldCount;
  uint32_t samples = 0;
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    components[c] = {
        .width = 16 / HorizontalDivisor(format, c),
        .height = 16 / VerticalDivisor(format, c),
        .firstSample = samples,
        .sampleStep = SampleStep(control, c),
        .linePitch = static_cast<uint32_t>(fields * FramePitch(format, control, c)),
        .fillValue = c == 0 ? format.fillValue : format.colourFillValue,
    };
    // The running sum is the next component's firstSample. With colour halved both ways it ends at
    // 256 + 64 + 64 = 384, which makes 6 blocks; with full colour it ends at 768, which makes 12,
    // the limit kMaxBlocks.
    samples += components[c].SampleCount();
  }
  blockCount = samples / kBlockSize;
  lumaCodedBlocks = format.isRGB ? blockCount : kLumaBlocks;
}

std::optional<std::array<uint32_t, kComponentCount>> MinimumBufferSizes(
    const FormatRecord& format, const BasicControl& control) {
  if (LineStride(format, control) < PaddedWidth(format)) return std::nullopt;
  std::array<uint32_t, kComponentCount> sizes{};
  for (uint32_t c = 0; c < kComponentCount; ++c) {
    const uint64_t lastColumn = format.pixelsPerLine / HorizontalDivisor(format, c) - 1;
    const uint64_t lastSample = control.componentOffset[c] +
                                (format.pictureLines - 1) * FramePitch(format, control, c) +
                                lastColumn * SampleStep(control, c);
    // The index of the last sample plus one is the count. For luma of 1920 x 1080 at stride 1920,
    // step 1 and offset 0, that is 1079 * 1920 + 1919 + 1 = 2073600 samples, or 4147200 bytes at
    // two bytes each.
    const uint64_t bytes = (lastSample + 1) * BytesPerSample(control);
    if (bytes > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    sizes[c] = static_cast<uint32_t>(bytes);
  }
  return sizes;
}

// The span needs at least macroblockCount records. Any beyond that number are left as they were.
void FillSourceGeometry(const FormatRecord& format, const MacroblockLayout& layout,
                        std::span<MacroblockData> macroblocks) {
  const MacroblockGrid grid(format);
  for (uint32_t field = 0; field < grid.fieldCount; ++field) {
    for (uint32_t component = 0; component < kComponentCount; ++component) {
      const FieldPlane plane(format, layout, component, field);
      for (uint32_t i = 0; i < grid.macroblocksPerField; ++i) {
        PlaceComponent(plane, layout, component, i % grid.macroblocksPerRow,
                       i / grid.macroblocksPerRow,
                       macroblocks[field * grid.macroblocksPerField + i]);
      }
    }
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
