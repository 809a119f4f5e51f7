/*
 * Checks the table of status messages and that RaiseStatus both stores and throws.
 */
#include "support/Status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quarn_ostel_zi4dov_encoder {
namespace {

TEST(Status, EachStatusAndNoOtherNumberHasAMessageOfItsOwn) {
  std::set<std::string> messages;
  for (int status = -30; status <= 10; ++status) {
    // Nineteen numbers exist: -21 to -8 and -2 to 2. The loop runs past both ends to catch strays.
    const bool exists = (status >= -21 && status <= -8) || (status >= -2 && status <= 2);
    const std::string message = GetErrorDescription(status);
    EXPECT_EQ(message != "Error description not found", exists) << status;
    // insert reports false for a repeated text; numbers without a status skip it, since they share
    // the fallback.
    EXPECT_TRUE(!exists || messages.insert(message).second) << status;
  }
}

TEST(Status, RaisingStoresTheStatusAndThrowsItsMessage) {
  int status = kOk;
  EXPECT_THAT([&] { RaiseStatus(status, kOutputBufferTooSmall); },
              testing::ThrowsMessage<std::runtime_error>(
                  testing::StrEq("Output buffer too small for encoded bitstream")));
  EXPECT_EQ(status, -17);
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
