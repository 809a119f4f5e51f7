/*
 * Makes a sample source by handing the context straight on to CreateSampleSourceForm.
 */
#include "transform/SampleSource.h"
#include "transform/SampleSourceForms.h"

namespace quarn_ostel_zi4dov_encoder {

std::unique_ptr<ISampleSource> CreateSampleSourceSse41(const CodingContext& context) {
  return CreateSampleSourceForm(context);
}

}  // namespace quarn_ostel_zi4dov_encoder
