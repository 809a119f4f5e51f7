/*
 * Draws random format codes, controls, records and pictures, with extra weight on edge values.
 * Control fits its layout to a format, and Source then reads the control's container and bits to
 * choose its sample range, so the control has to be final before the picture is drawn. Spoil puts
 * one extreme value into a finished control. Record collects matrices, tables and user data from
 * the Some... helpers and stores their shared pointers beside the raw ones, so its pointers last
 * only as long as the OwnedRecord or a copy of it.
 */
#include "api/RandomInputs.h"

#include "api/HostData.h"

namespace quarn_ostel_zi4dov_encoder::test {

uint32_t RandomInputs::FormatCode() {
  if (OneIn(2)) return OneOf({108, 109, 208, 209});  // The cheapest.
  if (OneIn(5)) return Between(1200, 1202);          // A rate control of their own.
  const std::vector<uint32_t> codes = FormatCodes();
  return codes[Between(0, codes.size() - 1)];
}

BasicControl RandomInputs::Control(const PictureFormat& format, Buffers buffers) {
  BasicControl control = PlanarControl(format.bitDepth);
  control.threadCount = OneIn(8) ? Between(1, 128) : Between(1, 8);
  control.flags = OneIn(2) ? random_() : Between(0, 7);
  control.sampleContainer = OneIn(3);
  if (control.sampleContainer == 1) {
    control.bitsPerSample = OneIn(2) ? 8 : Between(1, 8);
  } else if (OneIn(2)) {
    control.bitsPerSample = Between(1, 16);
  }
  if (OneIn(2)) {
    // For 4:2:2 the padding is even, for example 1280 + 2 * 7 = 1294, as the colour planes are
    // half as wide.
    control.lineStride =
        format.width + Between(0, 40) * (format.sampling == Sampling::k422 ? 2 : 1);
  }

  if (buffers == Buffers::kInterleaved) {
    // Each group of samples holds one or two of component 0 and one of each other component.
    control.componentStep = Between(3, 5);
    control.colourComponentStep = control.componentStep * format.width / format.Width(1);
    const uint32_t first = Between(0, 9), rotation = Between(0, 2);
    // The offsets are three neighbours in rotated order, so components never collide: first 5 and
    // rotation 1 give 6, 7 and 5. With a step of 4 in 4:2:2 the colour step is 8.
    for (uint32_t c = 0; c < 3; ++c) control.componentOffset[c] = first + (c + rotation) % 3;
  } else if (OneIn(2)) {
    control.componentStep = OneOf({1, 1, 2, 3, 16});
    control.colourComponentStep = OneOf({1, 1, 2, 5, 16});
    for (uint32_t& offset : control.componentOffset) offset = Between(0, 100);
  }
  return control;
}

void RandomInputs::Spoil(BasicControl& control) {
  switch (Between(0, 5)) {
    case 0: control.threadCount = OneOf({0, 129, 0xFFFFFFFF}); break;
    case 1: control.sampleContainer = OneOf({2, 256, 0xFFFFFFFF}); break;
    case 2: control.bitsPerSample = OneOf({0, 17, 0x80000000}); break;
    case 3: control.lineStride = OneOf({0, 1278, 0x7FFFFFFE, 0x80000000}); break;
    case 4: control.colourComponentStep = OneOf({0, 17, 0xFFFFFFFF}); break;
    default: control.componentOffset[Between(0, 2)] = 0xFFFFFF00; break;
  }
}

std::shared_ptr<Matrix> RandomInputs::SomeMatrix() {
  if (OneIn(2)) return nullptr;
  // The least weight is 1 because a zero from entry 1 on makes a record unusable; entry 0 is set
  // apart below and may be 0.
  const uint32_t least = OneOf({1, 1, 16, 255}), most = OneIn(4) ? least : Between(least, 255);
  auto matrix = std::make_shared<Matrix>();
  for (uint8_t& entry : *matrix) entry = Between(least, most);
  (*matrix)[0] = OneOf({8, 0, 255});
  return matrix;
}

std::shared_ptr<AcVlcTableSet> RandomInputs::SomeTables() {
  if (!OneIn(3)) return nullptr;
  // Five bits is the shortest length that has a word for each symbol.
  return std::make_shared<AcVlcTableSet>(OneIn(3) ? FixedLengthTables(Between(5, 16))
                                                  : RandomTables(random_()));
}

OwnedRecord::Owner RandomInputs::SomeUserData(const uint8_t*& data, uint32_t& length) {
  // The length is set even when null is returned, which yields lengths without data. Bytes start
  // at 1, so the data cannot contain the 00 00 01 of a start code.
  length = OneIn(3) ? 0 : OneIn(8) ? Between(1, 5000) : Between(1, 9);
  if (length == 0 || OneIn(4)) return nullptr;
  const auto bytes = std::make_shared<UserData>(length);
  for (uint8_t& byte : *bytes) byte = Between(1, 255);
  data = bytes->data();
  return bytes;
}

OwnedRecord RandomInputs::Record() {
  OwnedRecord owned;
  ExtensionAndUserData& r = owned.record;
  owned.sequenceUserData = {
      SomeUserData(r.visualObjectSequenceUserData, r.visualObjectSequenceUserDataLength),
      SomeUserData(r.visualObjectUserData, r.visualObjectUserDataLength),
      SomeUserData(r.videoObjectLayerUserData, r.videoObjectLayerUserDataLength)};

  auto luma = SomeMatrix(), chroma = SomeMatrix();
  auto tables = SomeTables();
  SetSequenceLevel(r, {luma.get(), chroma.get(), tables.get()}, false);
  // Drawn after SetSequenceLevel, which writes these flags too, and regardless of the pointers, so
  // flags without data and data without flags both occur.
  r.loadIntraQuantiserMatrix = OneIn(2);
  r.loadChromaIntraQuantiserMatrix = OneIn(2);
  r.loadAcVlcTables = OneIn(2);
  // Must precede the loop, which assigns new entries to the same variables and would otherwise
  // free these.
  owned.sequenceEntries = {luma, chroma, tables};

  for (int field = 0; field < 2; ++field) {
    if (OneIn(3)) continue;
    luma = SomeMatrix(), chroma = SomeMatrix(), tables = SomeTables();
    if (field == 0 && OneIn(6)) {
      if (tables) {
        tables->length[Between(14, 21)][Between(0, 11)] = OneOf({0, 17, 0xFFFFFFFF});
      } else if (luma) {
        (*luma)[Between(1, 63)] = 0;
      }
      // False only if something was damaged: tables if there are any, else the luma matrix. With
      // neither, nothing was changed and the record stays usable.
      owned.usable = !tables && !luma;
    }
    SetFieldLevel(r, field, {luma.get(), chroma.get(), tables.get()});
    std::ranges::copy(
        std::initializer_list<OwnedRecord::Owner>{
            luma, chroma, tables,
            SomeUserData(r.pictureUserData[field], r.pictureUserDataLength[field])},
        &owned.fieldEntries[field * OwnedRecord::kEntriesPerField]);
  }
  return owned;
}

Picture RandomInputs::Source(PictureFormat format, const BasicControl& control) {
  format.bitDepth = control.bitsPerSample;
  const int containerBits = control.sampleContainer == 1 ? 8 : 16;
  // Ten bits in a 16-bit container give 1023, or one time in six 65535, beyond the declared range.
  const int white = (1 << (OneIn(6) ? containerBits : format.bitDepth)) - 1;
  const int n = Between(0, 1000), period = OneOf({1, 1, 2, 4, 8, 13}), level = Between(0, white);
  const auto noise = [=](int c, int x, int y) { return SyntheticSample(kFullNoise, n, c, x, y); };

  switch (Between(0, 7)) {
    case 0: return Picture(format, OneOf({0, uint32_t(level), uint32_t(white)}));
    case 1:
      return MakePicture(format,
                         [=](int, int x, int y) { return (x / period + y / period) % 2 * white; });
    case 2:
      return MakePicture(format,
                         [=](int c, int x, int y) { return noise(c, x / period, y) % 2 * white; });
    case 3:  // Specks, and noise below a random line.
      return MakePicture(format, [=](int c, int x, int y) {
        // The swapped coordinates give a speck a value unrelated to the small one that selected
        // it. Scaling maps 4095 to white.
        return y > n || noise(c, x, y) < 4 * period ? noise(c, y, x) * white / 4095 : level;
      });
    case 4:
      return SyntheticPicture(format,
                              OneIn(2)   ? kDpcmTiles
                              : OneIn(2) ? kColourNoise
                                         : kFullNoise,
                              n);
    // Takes draws 5 to 7, so three pictures in eight are noise of a random strength, often weak.
    default: return SyntheticPicture(format, Between(0, OneOf({30, 400, 4095})), n);
  }
}

}  // namespace quarn_ostel_zi4dov_encoder::test
