#include "support/CyclicBarrier.h"

namespace quarn_ostel_zi4dov_encoder {

CyclicBarrier::CyclicBarrier(uint32_t count)
    : barrier_(count, [this] { abandoned_ = failureReported_.exchange(false); }) {}

void CyclicBarrier::Wait() {
  barrier_.wait();
  if (abandoned_) throw PictureAbandoned();
}

void CyclicBarrier::Abandon() {
  failureReported_ = true;
  barrier_.wait();
}

}  // namespace quarn_ostel_zi4dov_encoder
