/*
 * Copies areas of the host's picture into 16-bit samples at the coded bit depth. The factory
 * settles container type, shift and stride once, as template arguments, so the line loops carry no
 * such decisions. Each gather looks up the position's geometry, then takes a vector path if the
 * area lies wholly inside the picture and a sample-by-sample path if it does not.
 */
#include "transform/SampleSource.h"

#include <algorithm>
#include <type_traits>

#include "transform/SampleAccess.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

template <class T, class Shift, class Stride>
class CSampleSource final : public ISampleSource {
 public:
  CSampleSource(const CodingContext& context, uint32_t shiftAmount)
      : context_(context), shift_(context.format.bitDepth, shiftAmount) {}

  void GatherBlocks(uint32_t position, std::span<SampleBlock> blocks) const override {
    // Geometry is looked up by position, not by the index of the unit that receives the samples.
    const MacroblockData& geometry = context_.macroblocks[position];
    for (uint32_t b = 0; b < blocks.size(); ++b) {
      GatherArea(MacroblockLayout::ComponentOfBlock(b), geometry.blockSampleOffset[b], {8, 8},
                 InsideExtent(geometry.fullBlock[b], geometry.blockEdgeCode[b], 8, 8),
                 blocks[b].data());
    }
  }

  void GatherRegions(uint32_t position, MacroblockSamples samples) const override {
    const MacroblockData& geometry = context_.macroblocks[position];
    for (uint32_t c = 0; c < kComponentCount; ++c) {
      const ComponentLayout& region = context_.layout.components[c];
      GatherArea(c, geometry.regionSampleOffset[c], {region.width, region.height},
                 InsideExtent(geometry.fullRegion[c], geometry.regionEdgeCode[c], region.width,
                              region.height),
                 samples + region.firstSample);
    }
  }

 private:
  /// How far ahead in each line the picture is prefetched. A macroblock reads up to 48 lines side
  /// by side, which is more than a processor follows by itself.
  static constexpr size_t kPrefetchBytes = 128;

  [[gnu::always_inline]] void GatherArea(uint32_t component, uint32_t offset, Extent size,
                                         Extent inside, uint16_t* out) const {
    const ComponentLayout& layout = context_.layout.components[component];
    // Offsets, pitches and steps are counted in samples, so each is scaled by sizeof(T) to reach
    // bytes.
    const uint8_t* line = context_.picture.componentStart[component] + size_t{offset} * sizeof(T);

    // The vector path reads whole lines of the area, so it may only run when all of them lie
    // inside.
    if (inside.columns != size.columns || inside.lines != size.lines) [[unlikely]] {
      GatherEdge(line, layout, size, inside, out);
      return;
    }
    // A region is 16 or 8 samples wide, a block 8: with the width known, each line is unrolled.
    if (size.columns == 16) {
      GatherLines<2>(line, layout, size.lines, out);
    } else {
      GatherLines<1>(line, layout, size.lines, out);
    }
  }

  /// Lines of `Vectors` times eight samples, all inside the picture.
  template <uint32_t Vectors>
  [[gnu::always_inline]] void GatherLines(const uint8_t* line, const ComponentLayout& layout,
                                          uint32_t lines, uint16_t* out) const {
    const size_t pitch = size_t{layout.linePitch} * sizeof(T);
    const size_t step = StepBytes(layout);
    // Stores through __m128i may alias any object; a local copy can stay in registers across them.
    const Shift shift = shift_;
#pragma GCC unroll 4
    for (uint32_t y = 0; y < lines; ++y, line += pitch, out += 8 * Vectors) {
      __builtin_prefetch(line + kPrefetchBytes);
      for (uint32_t v = 0; v < Vectors; ++v) {
        // The aligned store requires `out` on a 16-byte boundary, which each advance of 8 or 16
        // samples preserves. The second vector starts eight steps along: with 16-bit samples two
        // apart, step is 4 and it begins at byte 32.
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 8 * v),
                        shift(Stride::Load(line + 8 * v * step, step)));
      }
    }
  }

  /// Without a stride the step is one sample, and known to the compiler.
  static size_t StepBytes(const ComponentLayout& layout) {
    if constexpr (std::is_same_v<Stride, CNoStride<T>>) return sizeof(T);
    return layout.sampleStep * sizeof(T);
  }

  void GatherEdge(const uint8_t* first, const ComponentLayout& layout, Extent size, Extent inside,
                  uint16_t* out) const {
    // Everything starts as fill, and only the inside part is overwritten: with 5 of 8 columns
    // inside, columns 5 to 7 keep it. The fill value is not shifted, so it must already be at the
    // coded depth.
    std::fill_n(out, size.columns * size.lines, layout.fillValue);
    for (size_t y = 0; y < inside.lines; ++y) {
      for (size_t x = 0; x < inside.columns; ++x) {
        const size_t index = y * layout.linePitch + x * layout.sampleStep;
        // The sample travels alone in the lowest lane through the same shift policy, so edge areas
        // get the same scaling and saturation as full ones.
        const __m128i sample = _mm_cvtsi32_si128(LoadSample<T>(first + index * sizeof(T)));
        out[y * size.columns + x] = static_cast<uint16_t>(_mm_cvtsi128_si32(shift_(sample)));
      }
    }
  }

  // Held by reference, so the context must outlive the source. The picture's start addresses are
  // read from it at every gather, whereas the shift is fixed at construction.
  const CodingContext& context_;
  Shift shift_;
};

template <class T, class Shift>
std::unique_ptr<ISampleSource> ChooseStride(const CodingContext& context, uint32_t shiftAmount) {
  // One step above 1 selects strided access for all components; a component whose own step is 1
  // still reads correctly that way.
  if (context.control.componentStep > 1 || context.control.colourComponentStep > 1) {
    return std::make_unique<CSampleSource<T, Shift, CStride<T>>>(context, shiftAmount);
  }
  return std::make_unique<CSampleSource<T, Shift, CNoStride<T>>>(context, shiftAmount);
}

template <class T>
std::unique_ptr<ISampleSource> ChooseShift(const CodingContext& context) {
  const uint32_t coded = context.format.bitDepth;
  const uint32_t source = context.control.bitsPerSample;
  // From 8 bits to 10 the shift is 2 to the left, and 200 becomes 800. From 10 to 8 it is 2 to the
  // right, and 803 becomes 200, the low bits being dropped. Equal depths still clamp: 1500 in a
  // 10-bit picture becomes 1023.
  if (coded > source) return ChooseStride<T, CShiftLeft>(context, coded - source);
  if (coded < source) return ChooseStride<T, CShiftRight>(context, source - coded);
  return ChooseStride<T, CNoShift>(context, 0);
}

}  // namespace

std::unique_ptr<ISampleSource> CreateSampleSource(const CodingContext& context) {
  return BytesPerSample(context.control) == 1 ? ChooseShift<uint8_t>(context)
                                              : ChooseShift<uint16_t>(context);
}

}  // namespace quarn_ostel_zi4dov_encoder
