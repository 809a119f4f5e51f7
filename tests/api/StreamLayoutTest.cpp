// Where headers, end codes and padding stand, and how the size word is kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/HostData.h"
#include "api/HostObjects.h"
#include "api/StreamJudge.h"

namespace quarn_ostel_zi4dov_encoder::test {
namespace {

/// A picture that is quick to code and to decode.
Picture Grey(uint32_t formatCode) { return Picture(FormatOf(formatCode), 512); }

/// H for sequence headers, each field's temporal reference, and E for an end code.
std::string Outline(const DecodedPicture& decoded) {
  // "H1H0" is a picture of two fields, each behind its own headers, with temporal references 1 and
  // 0. "21E" has no headers, references 2 and 1, and an end code after the second field.
  std::string outline;
  for (const DecodedField& field : decoded.fields) {
    if (field.hasSequenceHeaders) outline += 'H';
    outline += std::to_string(field.temporalReference);
    if (field.hasEndCode) outline += 'E';
  }
  return outline;
}

// Format 208 codes one field per picture, and its reference is the picture's number. Format 205
// codes two: picture n carries n + 1 and then n, so picture 1 reads "21". The references run on
// over an end of sequence, as the third picture shows. Setting the upper 28 flag bits gives the
// same outlines as no flags.
TEST(StreamLayout, FlagsPlaceHeadersAndEndCodes) {
  const struct {
    uint32_t formatCode, flags;
    const char* outlines[3];  // The second picture ends its sequence.
  } cases[] = {
      {208, 0, {"H0", "1E", "H2"}},
      {208, 0xFFFFFFF0, {"H0", "1E", "H2"}},
      {208, RepeatSequenceHeaders, {"H0", "H1E", "H2"}},
      {208, SequencePerField, {"H0E", "H1E", "H2E"}},
      {205, 0, {"H10", "21E", "H32"}},
      {205, RepeatSequenceHeaders, {"H1H0", "H2H1E", "H3H2"}},
      {205, SequencePerField, {"H1EH0E", "H2EH1E", "H3EH2E"}},
  };
  Host host;
  for (const auto& c : cases) {
    // One host serves all cases, so initialising it again has to start a new stream, with headers
    // and with references counted from the beginning.
    host.Initialise(c.formatCode, PlanarControl(10, 3, c.flags));
    const Picture source = Grey(c.formatCode);
    // One decoder takes all three pictures, since a picture without headers can only be read after
    // one that had them.
    Decoder decoder;
    for (int n = 0; n < 3; ++n) {
      const Bytes coded = host.Encode(source, {.endOfSequence = n == 1});
      EXPECT_EQ(Outline(decoder.Decode(coded)), c.outlines[n]) << "flags " << c.flags;
    }
  }
}

TEST(StreamLayout, AFailedPictureIsNoPartOfTheStream) {
  const KnownPicture known;
  Host host(known.kCode, known.run.Control());
  Decoder decoder;
  // 1000 bytes are too few for the known picture, so this submits a picture that is refused. The
  // decoder never sees it, just as a host would have nothing to store.
  const auto fail = [&](bool endOfSequence) {
    Output small(1000);
    EXPECT_EQ(Submit(*host, known.planes, small, {.endOfSequence = endOfSequence}),
              kOutputBufferTooSmall);
  };
  const auto nextHasHeaders = [&](bool endOfSequence) {
    const Bytes coded = host.Encode(known.planes, {.endOfSequence = endOfSequence});
    return decoder.Decode(coded).fields[0].hasSequenceHeaders;
  };

  // Headers are still due after a refused first picture. Had the refusal counted as the first
  // picture, the next would lack them and the decoder could not read it.
  fail(false);
  EXPECT_TRUE(nextHasHeaders(false));
  fail(false);
  // The sequence is already open here, so a refusal must not bring the headers back. This picture
  // also closes the sequence, which is why headers are expected after the two refusals that
  // follow.
  EXPECT_FALSE(nextHasHeaders(true));
  fail(false);
  fail(false);
  EXPECT_TRUE(nextHasHeaders(false));
  // The host still gets the new sequence that it asked for.
  fail(true);
  // The last coded picture left its sequence open, so these headers can only come from the end of
  // sequence requested with the refused picture.
  EXPECT_TRUE(nextHasHeaders(false));
}

TEST(StreamLayout, HeadersAndPropertiesDescribeTheFormat) {
  const struct {
    // The frame rate alone does not tell formats apart: 109 and 206 both report 30, but the
    // stream's code is 7 for the first, which is 60P, and 4 for the second, which is interlaced.
    // Is60P also holds for 508, whose reported rate is 25.
    uint32_t formatCode, bitRate, frameRate, frameRateCode, profileAndLevel;
    bool is60P, interlaced;
  } cases[] = {
      {100, 900000, 24, 1, 0xE2, false, false},  {206, 562500, 30, 4, 0xE2, false, true},
      {109, 1125000, 30, 7, 0xE2, true, false},  {508, 1875000, 25, 6, 0xE4, true, false},
      {1202, 937500, 25, 3, 0xE4, false, false},
  };
  Host host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formatCode);
    const PictureFormat format = FormatOf(c.formatCode);
    const bool rgb = format.sampling == Sampling::k444;
    host.Initialise(c.formatCode, PlanarControl(format.bitDepth));
    EXPECT_EQ(host->GetPixelsPerLine(), format.width);
    EXPECT_EQ(host->GetPictureLines(), format.height);
    EXPECT_EQ(host->GetBitRateMPEG4SP(), c.bitRate);
    EXPECT_EQ(host->GetFrameRate(), c.frameRate);
    EXPECT_EQ(host->Is60P(), c.is60P);
    EXPECT_EQ(host->IsInterlace(), c.interlaced);
    EXPECT_EQ(host->IsRGB(), rgb);
    EXPECT_EQ(host->IsHorizontalHalfResolutionColour(), !rgb);
    EXPECT_FALSE(host->IsVerticalHalfResolutionColour());
    EXPECT_FALSE(host->IsParameterExport());

    // The stream's own headers must say the same as the host's properties, so both are held
    // against one row of the table.
    const DecodedSequence sequence = Decoder().Decode(host.Encode(Grey(c.formatCode))).sequence;
    EXPECT_EQ(sequence.format, format);
    EXPECT_EQ(sequence.bitRate, c.bitRate);
    EXPECT_EQ(sequence.frameRateCode, c.frameRateCode);
    EXPECT_EQ(sequence.profileAndLevel, c.profileAndLevel);
    EXPECT_EQ(sequence.progressive, !c.interlaced);
    EXPECT_EQ(sequence.rgb, rgb);
  }
}

/// Codes a first picture into `output`, from byte `offset` on.
int EncodeFirst(uint32_t formatCode, uint32_t flags, const HostPicture& picture, Output& output,
                uint32_t offset = 0) {
  // A new host makes this the first picture of a stream. The size word is passed on as it stands
  // and is not reduced by `offset`, so a caller with an offset has to set it to the bytes that
  // remain.
  Host host(formatCode, PlanarControl(10, 3, flags));
  return host->EncodePicture(picture.Data(0), picture.Size(0), picture.Data(1), picture.Size(1),
                             picture.Data(2), picture.Size(2), &output.buffer[offset], &output.size,
                             nullptr, EncodeAndWait, false);
}

// Bytes that still hold the filler were left alone, which is how the tests see writes outside the
// permitted range.
bool IsJunk(std::span<const uint8_t> bytes) {
  return std::ranges::all_of(bytes, [](uint8_t byte) { return byte == Output::kJunk; });
}

TEST(SizeWord, AdmitsExactlyWhatFits) {
  const KnownPicture known;
  const uint32_t size = known.digest.size;
  // A size word of 0 means that no limit is checked. 0x20000000 bytes are 2^32 bits, so a limit
  // kept as a 32-bit count of bits would wrap to 0 and refuse a picture that fits.
  for (const uint32_t sizeWord : {0u, size, size + 1, 0x20000000u, 0xFFFFFFFFu}) {
    // The buffer has eight spare bytes whatever the size word claims. They must stay junk, and on
    // success the size word must shrink to the coded size.
    Output output(size + 8);
    output.size = sizeWord;
    ASSERT_EQ(EncodeFirst(known.kCode, 0, known.planes, output), kOk) << sizeWord;
    EXPECT_EQ(DigestOf(output.Coded()), known.digest) << sizeWord;
    EXPECT_TRUE(IsJunk(std::span(output.buffer).subspan(size))) << sizeWord;
  }
  for (const uint32_t sizeWord : {1u, size - 1}) {
    Output output(sizeWord);
    EXPECT_EQ(EncodeFirst(known.kCode, 0, known.planes, output), kOutputBufferTooSmall);
    EXPECT_EQ(output.size, sizeWord);
    // A refusal leaves the whole buffer untouched, not merely what lies behind the limit, and the
    // size word keeps its value.
    EXPECT_TRUE(IsJunk(output.buffer));
  }
}

TEST(SizeWord, HugeUserDataDoNotSlipPastIt) {
  const KnownPicture known;
  Host host(known.kCode, known.run.Control());
  const UserData data{1, 2, 3};
  ExtensionAndUserData record{};
  SetFieldUserData(record, 0, data);
  // Each of these wraps a 32-bit count of bits or bytes. No size word could report the last.
  const std::pair<uint32_t, uint32_t> lengthsAndSizeWords[] = {{0x1FFFFFFD, 1 << 20},
                                                               {0x20000000, 1 << 20},
                                                               {0xFFFFFFFC, 1 << 20},
                                                               {0xFFFFFFFF, 0xFFFFFFFF},
                                                               {0xFFFFFFFF, 0}};
  for (const auto& [length, sizeWord] : lengthsAndSizeWords) {
    // Only the length grows, while the pointer still leads to three bytes. The refusal therefore
    // has to come before the data are read. 0x1FFFFFFD bytes are 2^32 - 24 bits, so three more
    // bytes wrap the count to 0, and 0xFFFFFFFC needs just four more to wrap a count of bytes.
    record.pictureUserDataLength[0] = length;
    Output output(1 << 20);
    output.size = sizeWord;
    EXPECT_EQ(Submit(*host, known.planes, output, {&record}), kOutputBufferTooSmall) << length;
    EXPECT_EQ(output.size, sizeWord);
  }
  // With the true length back, the same host must code the picture as if nothing had happened.
  SetFieldUserData(record, 0, data);
  EXPECT_EQ(Decoder().Decode(host.Encode(known.planes, {&record})).fields[0].extensions.userData,
            data);
}

TEST(SizeWord, ExhaustiveHugeSequenceHeadersDoNotSlipPastIt) {
  const KnownPicture known;
  const UserData data(0x20000001, 0xFF);  // Its bits wrap a 32-bit count to 8.
  ExtensionAndUserData record{};
  // These data are set up with the host, not with a picture, and the array really is that long.
  // The refusal shows when the first picture is submitted.
  record.visualObjectUserData = data.data();
  record.visualObjectUserDataLength = data.size();
  Host host(known.kCode, known.run.Control(), &record);
  Output output;
  EXPECT_EQ(Submit(*host, known.planes, output), kOutputBufferTooSmall);
}

TEST(Padding, FillsAProgressivePictureUpToTheBufferSize) {
  const KnownPicture known;
  const Bytes plain = Host(known.kCode, known.run.Control()).Encode(known.planes);
  for (const uint32_t extra : {0, 1, 7, 100001}) {
    Output output(plain.size() + extra);
    ASSERT_EQ(EncodeFirst(known.kCode, PadToBufferSize, known.planes, output), kOk);
    Bytes expected = plain;
    // Growing the vector appends zero bytes, which is what the padding must consist of.
    expected.resize(plain.size() + extra);
    EXPECT_EQ(DigestOf(output.Coded()), DigestOf(expected)) << extra;
  }

  Output unchecked;
  // Without a limit there is no size to pad up to, so the picture must come out as it does without
  // the flag.
  unchecked.size = 0;
  ASSERT_EQ(EncodeFirst(known.kCode, PadToBufferSize, known.planes, unchecked), kOk);
  EXPECT_EQ(DigestOf(unchecked.Coded()), known.digest);
}

/// An interlaced picture of which one field takes more bytes than the other.
struct UnevenFields {
  UnevenFields(int busyField, uint32_t flags)
      : planes(MakePicture(FormatOf(205),
                           [=](int c, int x, int y) {
                             // Lines with y % 2 equal to busyField get an amplitude of 96 and the
                             // others 0, which makes that field the longer one.
                             return SyntheticSample(y % 2 == busyField ? 96 : 0, 0, c, x, y) >> 2;
                           }),
               PlanarControl(10)) {
    // The flags have to match those of the padded run, because SequencePerField changes the bytes
    // of the fields. The picture is coded without padding here and cut where the decoder finds the
    // second field.
    const Bytes plain = Host(205, PlanarControl(10, 4, flags)).Encode(planes);
    const auto middle = plain.begin() + Decoder().Decode(plain).fields[1].begin;
    fields[0].assign(plain.begin(), middle);
    fields[1].assign(middle, plain.end());
  }

  HostPicture planes;
  Bytes fields[2];
};

TEST(Padding, StartsTheSecondFieldAtHalfTheBufferWhateverItsAlignment) {
  for (const int busyField : {0, 1}) {
    const uint32_t flags = busyField == 0 ? 0u : uint32_t{SequencePerField};
    const UnevenFields picture(busyField, flags);
    // Each field gets half the buffer, so the least size that fits is twice the busy field, not
    // the sum of the two.
    const uint32_t least = 2 * picture.fields[busyField].size();

    for (const uint32_t extra : {0, 3, 5, 4006}) {
      // The extras 0, 3, 5 and 4006 give offsets 1, 1, 3 and 2, so the output never starts on a
      // multiple of 4. An odd size halves downwards: with 3 extra bytes the second field starts
      // one byte after the busy field's length.
      const uint32_t size = least + extra, offset = 1 + extra % 3;
      // Junk stands before the offset and zeros fill the gaps behind both fields, so one digest
      // checks placing, padding and the bytes in front.
      Bytes expected(offset, Output::kJunk);
      expected.resize(offset + size);
      std::ranges::copy(picture.fields[0], &expected[offset]);
      std::ranges::copy(picture.fields[1], &expected[offset + size / 2]);

      Output output(offset + size);
      output.size = size;
      ASSERT_EQ(EncodeFirst(205, flags | PadToBufferSize, picture.planes, output, offset), kOk);
      EXPECT_EQ(output.size, size);
      EXPECT_EQ(DigestOf(output.buffer), DigestOf(expected))
          << "field " << busyField << ", " << extra;
    }

    // The picture would fit, but its busy field does not fit a half.
    Output output(least - 2);
    // This makes sure that the refusal below is due to the half alone: half of least - 2 is one
    // byte less than the busy field.
    ASSERT_LT(picture.fields[0].size() + picture.fields[1].size(), output.size);
    EXPECT_EQ(EncodeFirst(205, flags | PadToBufferSize, picture.planes, output),
              kOutputBufferTooSmall);
    EXPECT_EQ(output.size, least - 2);
  }
}

TEST(Padding, ExhaustivePlacesAFieldBeyondFourGigabits) {
  const UnevenFields picture(0, 0);
  // Half the buffer is 2^32 + 128 bits, so a 32-bit bit position would wrap and put the second
  // field at byte 16, inside the first.
  constexpr uint32_t kHalf = 0x20000010;
  Output output(2 * kHalf);
  ASSERT_EQ(EncodeFirst(205, PadToBufferSize, picture.planes, output), kOk);
  for (const int f : {0, 1}) {
    const std::span half = std::span(output.buffer).subspan(f * kHalf, kHalf);
    EXPECT_EQ(DigestOf(half.first(picture.fields[f].size())), DigestOf(picture.fields[f]));
    EXPECT_EQ(half.back(), 0);
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder::test
