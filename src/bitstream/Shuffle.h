#pragma once

#include "records/FormatRecord.h"
#include "records/ShuffleLists.h"

namespace quarn_ostel_zi4dov_encoder {

/// Relates coding units to picture positions. The tape classes scatter each row of units over the
/// whole field, so that all rows are about equally hard to code and can share one bit target.
class CShuffle {
 public:
  explicit CShuffle(const FormatRecord& format) : format_(format) {}

  /// Builds the scattered order, or without `shuffle` the identity. Returns kUnsupportedFormat for
  /// a sampling that has no scattered order.
  int Build(bool shuffle);

  const ShuffleOrder& Order() const { return order_; }
  const ShuffleLists& Lists() const { return lists_; }

 private:
  const FormatRecord& format_;
  ShuffleOrder order_;
  ShuffleLists lists_;
};

}  // namespace quarn_ostel_zi4dov_encoder
