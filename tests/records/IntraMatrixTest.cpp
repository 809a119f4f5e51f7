#include "records/IntraMatrix.h"

#include <gmock/gmock.h>

#include <span>
#include <vector>

namespace quarn_ostel_zi4dov_encoder {
namespace {

TEST(IntraMatrix, ScanWalksTheDiagonalsBackAndForth) {
  std::vector<uint8_t> expected;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    for (int step = 0; step <= diagonal; ++step) {
      const int v = diagonal % 2 == 1 ? step : diagonal - step;
      const int u = diagonal - v;
      if (u < 8 && v < 8) expected.push_back(8 * v + u);
    }
  }
  EXPECT_THAT(kZigZagScan, testing::ElementsAreArray(expected));
}

TEST(IntraMatrix, BandsAreRunsOfTheScan) {
  std::vector<uint8_t> expected{8};
  uint8_t value = 11;
  for (const int run : {20, 7, 8, 7, 6, 5, 4, 3, 2, 1}) {
    expected.insert(expected.end(), run, value++);
  }
  EXPECT_THAT(MakeBandedMatrix({11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
              testing::ElementsAreArray(expected));
}

TEST(IntraMatrix, StandardMatrixIsInTransmissionOrder) {
  EXPECT_THAT(std::span(StandardIntraQuantiserMatrix).first(10),
              testing::ElementsAre(8, 17, 17, 20, 18, 18, 19, 19, 21, 21));
}

TEST(IntraMatrix, OnlyTheDcEntryMayBeZero) {
  for (size_t position = 0; position < 64; ++position) {
    IntraMatrix matrix = StandardIntraQuantiserMatrix;
    matrix[position] = 0;
    EXPECT_EQ(IsUsableMatrix(matrix.data()), position == 0) << position;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
