// The other tests lean on the judge and its decoder, so these must be seen to object.
#include "api/StreamJudge.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "api/HostData.h"
#include "api/HostObjects.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

TEST(TheJudge, RefusesADamagedStream) {
  const KnownPicture known;
  const Bytes intact = Host(known.kCode, known.run.Control()).Encode(known.planes);
  const DecodedField field = Decoder().Decode(intact).fields[0];
  const struct {
    const char* element;
    size_t offset;
    // The damaged byte becomes (byte & keep) | set: 0x7F with 0 clears just the top bit, while a
    // keep of 0 replaces the byte outright, as with 0x10.
    uint8_t keep, set;
  } damages[] = {
      {"marker bit", field.pictureHeaderBegin + 6, 0x7F, 0},
      {"stuffing", field.pictureHeaderBegin + 18, 0, 0x10},
      {"start code", field.slicesBegin + 3, 0, 0xB6},
      {"macroblock number", field.slicesBegin + 4, 0, 1},
  };
  for (const auto& damage : damages) {
    Bytes damaged = intact;
    damaged[damage.offset] = (damaged[damage.offset] & damage.keep) | damage.set;
    EXPECT_THROW(Decoder().Decode(damaged), StreamError) << damage.element;
  }
  EXPECT_THROW(Decoder().Decode(std::span(intact).first(field.end - 1)), StreamError);
  // Cut at the picture header, the stream starts without sequence headers, and the decoder must
  // refuse it.
  EXPECT_THROW(Decoder().Decode(std::span(intact).subspan(field.pictureHeaderBegin)), StreamError);
}

TEST(TheJudge, NoticesAMatrixThatWasNotSent) {
  const KnownPicture known;
  constexpr Matrix kNearTheDefault = RampMatrix(20, 50);
  // Only the chroma matrix is replaced, so component 0 gives the judge nothing to object to.
  const ExtensionAndUserData record = FieldRecord({.chroma = &kNearTheDefault});
  Bytes coded = Host(known.kCode, known.run.Control(), &record).Encode(known.planes);

  constexpr size_t kPictureHeaderBytes = 20;
  const DecodedField field = Decoder().Decode(coded).fields[0];
  // The slices stay as they were quantised, but all that stands between the fixed header and the
  // first slice goes, the chroma matrix included.
  coded.erase(coded.begin() + field.pictureHeaderBegin + kPictureHeaderBytes,
              coded.begin() + field.slicesBegin);
  // The macro wants exactly one non-fatal failure with this text, so the judge must report once,
  // not per block.
  EXPECT_NONFATAL_FAILURE(StreamJudge().Judge(coded, known.source), "in component 1");
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
