/*
 * Grades macroblocks by comparing each one's activity with a reference for its group and field,
 * then looks the class up in a table of the format, shifted by the colour zones the macroblock
 * touches. Measure first turns the kept averages into references, then writes activity and class
 * into the macroblocks. UpdateGroupAverages reduces those activities to one average per group for
 * the next picture, so all workers must have finished Measure before it runs.
 */
#include "analysis/Activity.h"

#include <algorithm>
#include <limits>

#include "transform/kernels/SampleKernels.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

/// Grades (2a + A) / (a + 2A), which runs from 1/2 to 2, against thresholds in sixteenths.
uint32_t ActivityClass(uint32_t activity, uint32_t reference) {
  // Equal activity and reference pass 9, 11, 13 and 15 sixteenths, hence grade 4. Activity 30
  // against 10 gives 1120, above 19 * 50 but not above 24 * 50, hence grade 5.
  uint32_t grade = 0;
  for (const uint32_t sixteenths : {9, 11, 13, 15, 19, 24, 29}) {
    grade += 16 * (2 * activity + reference) > sixteenths * (activity + 2 * reference);
  }
  return grade;
}

uint8_t LimitToStrength(uint8_t aqClass, uint8_t strength) {
  switch (strength) {
    case 0: return 4;
    case 1: return std::clamp<uint8_t>(aqClass, 3, 4);
    case 2: return std::clamp<uint8_t>(aqClass, 2, 5);
    default: return aqClass;
  }
}

uint32_t ActivityOf(std::span<const SampleBlock> blocks) {
  uint32_t calmest = std::numeric_limits<uint32_t>::max();
  for (const SampleBlock& block : blocks) {
    calmest = std::min(calmest, MeanAbsoluteDeviation(block.data()));
  }
  // One flat block is enough to make the whole macroblock count as flat. The added 1 keeps a
  // measured activity above 0, so an average of 0 can stand for a group without macroblocks.
  return calmest + 1;
}

/// The block of component 1 that lies over a luma block; that of component 2 follows it.
uint32_t ColourBlockOver(uint32_t lumaBlock, size_t blockCount) {
  // With 6 blocks all luma blocks share one colour pair; only 12 blocks tell left from right.
  const uint32_t lower = blockCount >= 8 ? 2 * MacroblockLayout::HalfOfBlock(lumaBlock) : 0;
  const uint32_t right = blockCount == 12 ? 4 * (lumaBlock % 2) : 0;
  return kLumaBlocks + lower + right;
}

}  // namespace

// Field 1 goes on with the reference of field 0 unless it has reason to take its own.
PerGroupAndField<uint32_t> CActivity::TakeReferences() {
  PerGroupAndField<uint32_t> references{};
  for (uint32_t g = 0; g < context_.GroupCount(); ++g) {
    for (uint32_t f = 0; f < context_.coding.grid.fieldCount; ++f) {
      if (format_.aqFixedReference || format_.is60P || context_.state.levelChanged[g][f] ||
          keptAverage_[g] == 0) {
        keptAverage_[g] = 2 * format_.aqReferenceActivity[context_.state.activityLevel[g][f]];
      }
      references[g][f] = keptAverage_[g];
    }
  }
  return references;
}

// What the zones that a macroblock lies in add to its index in activityClassMap.
uint32_t CActivity::ZoneOffset(std::span<const SampleBlock> blocks) const {
  constexpr uint32_t kOffsetOfZone[] = {2, 1, 16};
  std::array<uint32_t, 3> counts{};
  for (uint32_t luma = 0; luma < kLumaBlocks; ++luma) {
    const uint32_t colour = ColourBlockOver(luma, blocks.size());
    const uint16_t* triple[] = {blocks[luma].data(), blocks[colour].data(),
                                blocks[colour + 1].data()};

    // Outside RGB, the right-hand luma blocks meet component 1 one place late.
    SampleBlock delayed;
    // Places 0, 1 and 2 get samples 0, 0 and 1, and the block's last sample drops out.
    if (!format_.isRGB && luma % 2 == 1) {
      delayed[0] = triple[1][0];
      std::copy_n(triple[1], kBlockSize - 1, delayed.begin() + 1);
      triple[1] = delayed.data();
    }
    for (size_t z = 0; z < counts.size(); ++z) {
      if (!format_.colourZoneEnable[z]) continue;
      counts[z] += CountSamplesInBox(triple, format_.colourZoneLow[z].data(),
                                     format_.colourZoneHigh[z].data());
    }
  }

  uint32_t offset = 0;
  for (size_t z = 0; z < counts.size(); ++z) {
    // The count of a disabled zone is still 0 here, so it adds nothing.
    offset += counts[z] > format_.colourZoneCount[z] ? kOffsetOfZone[z] : 0;
  }
  return offset;
}

void CActivity::Measure() {
  const CodingContext& coding = context_.coding;
  const PerGroupAndField<uint32_t> references = TakeReferences();
  std::array<SampleBlock, kMaxBlocks> buffer;
  const std::span blocks(buffer.data(), coding.layout.blockCount);

  coding.ForEachPosition(Walk::kActivity, [&](uint32_t position) {
    context_.source.GatherBlocks(position, blocks);
    const uint32_t activity = ActivityOf(blocks.first(coding.layout.lumaCodedBlocks));
    const uint32_t group = context_.buffers.MacroblockGroupTable[position];
    const uint32_t reference = references[group][coding.grid.FieldOfPosition(position)];
    // Zones 0 and 1 choose among the four entries of a grade, while zone 2 moves on by four
    // grades: grade 0 inside it shares entry 16 with grade 4 outside.
    const uint8_t aqClass =
        format_.activityClassMap[4 * ActivityClass(activity, reference) + ZoneOffset(blocks)];
    for (const uint32_t index : coding.shuffleLists[position]) {
      coding.macroblocks[index].activity = activity;
      coding.macroblocks[index].aqClass = LimitToStrength(aqClass, format_.aqStrength);
    }
  });
}

void CActivity::UpdateGroupAverages() {
  if (format_.aqFixedReference) return;
  std::array<uint32_t, kMaxMacroblockGroups> sums{};
  std::array<uint32_t, kMaxMacroblockGroups> counts{};
  for (uint32_t i = 0; i < context_.coding.grid.macroblockCount; ++i) {
    const uint32_t group = context_.buffers.MacroblockGroupTable[i];
    sums[group] += context_.coding.macroblocks[i].activity;
    ++counts[group];
  }
  for (uint32_t g = 0; g < context_.GroupCount(); ++g) {
    // Rounds to nearest with halves up: a sum of 7 over 2 macroblocks gives 16 / 4 = 4. The 0 of
    // an empty group makes TakeReferences fall back on the format's value.
    keptAverage_[g] = counts[g] == 0 ? 0 : (2 * sums[g] + counts[g]) / (2 * counts[g]);
  }
}

}  // namespace quarn_ostel_zi4dov_encoder
